// The command line's dispatch: switches and the files they route to the
// viewer and the jobs, exit statuses, the files a run left out, long paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "conversion_options.h"
#include "dispatch.h"
#include "folder_images.h"
#include "test_files.h"

namespace {

struct Call {
  std::string target;  // "report" or the job
  std::string name;    // file name part
  bool json;
  bool operator==(const Call& o) const { return target == o.target && name == o.name && json == o.json; }
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << c.target << " " << c.name << (c.json ? " json" : "");
}

// The settings the runs start with: not the defaults, so that they are seen
// to reach every target unchanged.
ConversionOptions Settings() {
  ConversionOptions o;
  o.rawBlockSize = 2048;
  o.verbose = false;
  return o;
}

class Recorder : public DispatchTargets {
 public:
  FileOutcome ShowImageReport(const std::string& path, const ConversionOptions& options) override {
    return Record("report", path, options);
  }
  FileOutcome RunJob(JobKind kind, const std::string& path, const ConversionOptions& options) override {
    static const char* names[] = {"ImageToTracks", "TrackFiles", "DiscImage", "Edit",     "WrapMp3",
                                  "CueBin",        "Verify",     "Chd",       "VerifyChd"};
    static_assert(sizeof names / sizeof names[0] == int(JobKind::VerifyChd) + 1, "a name for every job");
    return Record(names[int(kind)], path, options);
  }
  FileOutcome LoadDat(const std::string& path) override { return Record("dat", path, Settings()); }
  void ReportSummary(const RunSummary& s) override { summary = SummaryText(s); }
  std::string summary;
  void ReportSkipped(const std::vector<std::string>& paths) override {
    for (const std::string& p : paths) skipped.push_back(std::filesystem::path(p).filename().string());
  }
  std::vector<Call> calls;
  std::vector<bool> zstd;  // per call: CHD hunks by zstd
  std::vector<std::string> skipped;
  std::map<std::string, FileOutcome> outcomes;  // by file name; Done when absent

 private:
  FileOutcome Record(const char* target, const std::string& path, const ConversionOptions& options) {
    EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
    EXPECT_EQ(options.rawBlockSize, 2048) << path;
    EXPECT_FALSE(options.verbose) << path;
    std::string name = std::filesystem::path(path).filename().string();
    calls.push_back({target, name, options.json});
    zstd.push_back(options.chdZstd);
    auto it = outcomes.find(name);
    return it == outcomes.end() ? FileOutcome::Done : it->second;
  }
};

struct Case {
  std::vector<std::string> args;
  std::vector<Call> calls;
};

TEST(Dispatch, RulesAndSwitches) {
  const Case cases[] = {
      {{"-L", "image.VZI"}, {{"report", "image.VZI", false}}},
      {{"-e", "a.vzi", "b.vzi"}, {{"Edit", "a.vzi", false}, {"Edit", "b.vzi", false}}},
      {{"-l", "a.vzi", "-r", "b.mp3", "c.vzi"},
       {{"report", "a.vzi", false}, {"WrapMp3", "b.mp3", false}, {"ImageToTracks", "c.vzi", false}}},
      {{"-r", "song.wav"}, {{"TrackFiles", "song.wav", false}}},
      {{"-e", "x.cue"}, {{"DiscImage", "x.cue", false}}},
      {{"-C", "a.vzi", "b.iso"}, {{"CueBin", "a.vzi", false}, {"TrackFiles", "b.iso", false}}},
      {{"--chd", "a.vzi", "x.cue"}, {{"Chd", "a.vzi", false}, {"Chd", "x.cue", false}}},
      {{"x.CUE", "x.Ccd", "x.cdi", "x.NRG", "x.toc", "x.MDS"},
       {{"DiscImage", "x.CUE", false},
        {"DiscImage", "x.Ccd", false},
        {"DiscImage", "x.cdi", false},
        {"DiscImage", "x.NRG", false},
        {"DiscImage", "x.toc", false},
        {"DiscImage", "x.MDS", false}}},
      {{"x.iso", "x.wav", "x.mp3", "noext", "-x", ".vzi"},
       {{"TrackFiles", "x.iso", false},
        {"TrackFiles", "x.wav", false},
        {"TrackFiles", "x.mp3", false},
        {"TrackFiles", "noext", false},
        {"TrackFiles", "-x", false},
        {"ImageToTracks", ".vzi", false}}},
      {{"-l"}, {}},
      {{"-l", "-R", "-E", "a.vzi", "-l", "a.mp3"}, {{"Edit", "a.vzi", false}, {"report", "a.mp3", false}}},
      // --json is no mode: it holds for the reports after it, whichever mode.
      {{"-v", "a.vzi", "--json", "b.vzi", "-l", "c.vzi"},
       {{"Verify", "a.vzi", false}, {"Verify", "b.vzi", true}, {"report", "c.vzi", true}}},
  };
  for (const Case& c : cases) {
    Recorder r;
    DispatchArguments(c.args, Settings(), &r);
    EXPECT_EQ(r.calls, c.calls) << c.args[0] << " ... (" << c.args.size() << " arguments)";
  }
}

// --chd names its codec set: the zstd one holds until a --chd without it.
TEST(Dispatch, ChdCodecSets) {
  Recorder r;
  DispatchArguments({"--chd=cdzs,cdfl", "a.vzi", "x.cue", "--chd", "b.vzi", "--CHD=CDZS,CDFL", "c.vzi",
                     "--chd=cdlz,cdzl,cdfl", "d.vzi"},
                    Settings(), &r);
  ASSERT_EQ(r.calls.size(), 5u);
  for (const Call& c : r.calls) EXPECT_EQ(c.target, "Chd") << c.name;
  EXPECT_EQ(r.zstd, (std::vector<bool>{true, true, false, true, false}));
  EXPECT_EQ(UnknownOption({"--chd=cdzs", "a.vzi"}), "--chd=cdzs");
  EXPECT_EQ(UnknownOption({"--chd=cdzs,cdfl", "a.vzi"}), "");
}

// The exit status is 1 when any file failed; a failure that ends the run
// names the files left (switches are not files).
TEST(Dispatch, StatusAndFilesLeftOut) {
  struct StatusCase {
    std::map<std::string, FileOutcome> outcomes;
    int status;
    size_t calls;
    std::vector<std::string> skipped;
    std::string summary;  // its first line
  };
  const std::vector<std::string> args = {"a.vzi", "b.iso", "-l", "c.vzi", "d.cue"};
  const StatusCase cases[] = {
      {{}, 0, 4, {}, "4 files: 4 done, 0 skipped, 0 failed"},
      {{{"b.iso", FileOutcome::Failed}}, 1, 4, {}, "4 files: 3 done, 0 skipped, 1 failed"},
      {{{"c.vzi", FileOutcome::Failed}}, 1, 4, {}, "4 files: 3 done, 0 skipped, 1 failed"},
      {{{"b.iso", FileOutcome::RunEnded}}, 1, 2, {"c.vzi", "d.cue"}, "4 files: 1 done, 2 skipped, 1 failed"},
      {{{"d.cue", FileOutcome::RunEnded}}, 1, 4, {}, "4 files: 3 done, 0 skipped, 1 failed"},
      // A raw track declined: skipped by the user's choice, nothing failed.
      {{{"a.vzi", FileOutcome::Skipped}}, 0, 4, {}, "4 files: 3 done, 1 skipped, 0 failed"},
      {{{"a.vzi", FileOutcome::Skipped}, {"b.iso", FileOutcome::RunEnded}},
       1,
       2,
       {"c.vzi", "d.cue"},
       "4 files: 0 done, 3 skipped, 1 failed"},
  };
  for (const StatusCase& c : cases) {
    Recorder r;
    r.outcomes = c.outcomes;
    EXPECT_EQ(DispatchArguments(args, Settings(), &r), c.status);
    EXPECT_EQ(r.calls.size(), c.calls);
    EXPECT_EQ(r.skipped, c.skipped);
    EXPECT_EQ(r.summary.substr(0, r.summary.find('\n')), c.summary);
  }
  Recorder one;
  DispatchArguments({"a.vzi"}, Settings(), &one);
  EXPECT_EQ(one.summary, "") << "a run over one file has no summary";
}

// Where a job's files went: each named, or more than three counted by folder.
TEST(Dispatch, OutputLines) {
  struct Case {
    std::vector<std::string> paths;
    bool japanese;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"/d/g_01.iso"}, false, {"Wrote /d/g_01.iso"}},
      {{"/d/g.cue", "/d/g (Track 1).bin", "/d/g (Track 2).bin"},
       false,
       {"Wrote /d/g.cue", "Wrote /d/g (Track 1).bin", "Wrote /d/g (Track 2).bin"}},
      {{"/d/g_02.wav", "/d/g_03.wav", "/d/g_04.wav", "/out/g.vzi", "/d/g_05.wav"},
       false,
       {"Wrote 4 files in /d", "Wrote /out/g.vzi"}},
      {{"/d/a", "/d/b", "/d/c", "/d/e"}, true, {"書きこみ: /d に 4 ファイル"}},
      {{"/d/g_01.iso"}, true, {"書きこみ: /d/g_01.iso"}},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputLines(c.paths, c.japanese), c.lines) << c.paths[0];
}

// A folder stands for the images below it that its switch reads, sub-folders
// first, each folder in file-manager order; a sheet's data files, audio
// files and hidden files are no images of their own.
TEST(Dispatch, FolderArguments) {
  TempDir dir;
  const std::string root = dir.File("set");
  ASSERT_TRUE(
      RunIn(dir.path(),
            "mkdir -p set/b set/.trash set/empty && cd set && "
            "touch b/disc10.vzi b/disc2.vzi b/disc2.cue game.vzi z.iso track.wav .hidden.vzi .trash/x.vzi && "
            "head -c 47040 /dev/zero > a.bin && "
            "printf 'FILE \"a.bin\" BINARY\\n  TRACK 01 MODE1/2352\\n    INDEX 01 00:00:00\\n' > a.cue && "
            "touch c.bin && printf 'nonsense\\n' > c.cue && ln -s .. b/loop"));
  struct FolderCase {
    std::vector<std::string> args;
    std::vector<Call> calls;
  };
  const FolderCase cases[] = {
      {{"--chd", root},
       {{"Chd", "disc2.cue", false},
        {"Chd", "disc2.vzi", false},
        {"Chd", "disc10.vzi", false},
        {"Chd", "a.cue", false},
        {"Chd", "c.cue", false},
        {"Chd", "game.vzi", false}}},
      // Packing: sheets and data track files; a.bin is a.cue's, c.bin the
      // unreadable c.cue's by its name.
      {{root},
       {{"DiscImage", "disc2.cue", false},
        {"DiscImage", "a.cue", false},
        {"DiscImage", "c.cue", false},
        {"TrackFiles", "z.iso", false}}},
      {{"-v", "--json", root},
       {{"Verify", "disc2.vzi", true}, {"Verify", "disc10.vzi", true}, {"Verify", "game.vzi", true}}},
      {{"-l", root + "/empty", root + "/b/disc2.vzi"}, {{"report", "disc2.vzi", false}}},
      // game.cue beside game.vzi is what -c made of it: no disc of its own.
      {{"-c", root + "/b", root},
       {{"CueBin", "disc2.vzi", false},
        {"CueBin", "disc10.vzi", false},
        {"CueBin", "disc2.vzi", false},
        {"CueBin", "disc10.vzi", false},
        {"CueBin", "a.cue", false},
        {"CueBin", "c.cue", false},
        {"CueBin", "game.vzi", false}}},
  };
  for (const FolderCase& c : cases) {
    Recorder r;
    DispatchArguments(c.args, Settings(), &r);
    EXPECT_EQ(r.calls, c.calls) << c.args[0];
  }
  EXPECT_EQ(FilesNamedBy(root + "/a.cue"), std::vector<std::string>{root + "/a.bin"});
}

// -j N and -jN for the whole run; a wrong or missing number is a usage error.
TEST(Dispatch, JobCount) {
  const std::string two = "2", none = "x";
  EXPECT_EQ(JobCountOf("-j", &two), 2);
  EXPECT_EQ(JobCountOf("-J4", nullptr), 4);
  EXPECT_EQ(JobCountOf("-j", &none), -1);
  EXPECT_EQ(JobCountOf("-j", nullptr), -1);
  EXPECT_EQ(JobCountOf("-j0", nullptr), -1);
  EXPECT_EQ(JobCountOf("-j65", nullptr), -1);
  EXPECT_EQ(JobCountOf("-jam.iso", nullptr), 0) << "a file name";
  EXPECT_EQ(JobCountOf("-c", nullptr), 0);
  EXPECT_EQ(BadJobCount({"-j", "2", "--chd", "a.vzi"}), "");
  EXPECT_EQ(BadJobCount({"--chd", "a.vzi", "-j"}), "-j");
  EXPECT_EQ(BadJobCount({"-j", "many", "a.vzi"}), "-j many");
  EXPECT_EQ(UnknownOption({"-j", "2", "--force", "-j3", "a.vzi"}), "");
  // The number is no file, and -j is no file either.
  Recorder r;
  DispatchArguments({"-j", "2", "--chd", "a.vzi", "-j3", "--force", "b.vzi"}, Settings(), &r);
  EXPECT_EQ(r.calls, (std::vector<Call>{{"Chd", "a.vzi", false}, {"Chd", "b.vzi", false}}));
  EXPECT_GE(DefaultWorkers(false), DefaultWorkers(true));
  EXPECT_GE(DefaultWorkers(true), 1);
}

TEST(Dispatch, LongPathName) {
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(LongPathName("a.vzi"), cwd + "/a.vzi");
  EXPECT_EQ(LongPathName("/x/./y/../z.iso"), "/x/z.iso");
  EXPECT_EQ(LongPathName("/abs/file name.vzi"), "/abs/file name.vzi");
}

}  // namespace
