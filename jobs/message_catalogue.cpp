/*
 * Holds the program's texts in Japanese and English and turns one of them plus its arguments into
 * finished text. A message id picks a table row by position. FormatCatalogueText then walks the
 * chosen language's format and hands one conversion at a time to FormatOne, which rebuilds it for
 * printf through FormatText. Two lookups put an errno value or a chunk fault into words,
 * OneLineEach readies a list of paths as a single argument, and BuildMessage adds title, icon and
 * buttons to a text formatted beforehand. The tables are constant and the functions keep no state
 * between calls.
 */
#include "message_catalogue.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "text_encoding.h"

namespace {

using K = MessageKind;
using M = MessageId;

// One row a message: id, kind, Japanese text, English text. A row is found by its position, so the
// rows must stand in the order of the MessageId values. Both texts of a row are filled from one
// argument list, so a text that names the arguments in another order must number them:
// OutputsInFolder takes the count and then the folder, and its Japanese text uses %2$s before
// %1$d. Adjacent literals are joined by the compiler, so the comma between the two texts is what
// keeps the languages apart. Pairs such as RunSummary and RunSummaryOne repeat the Japanese, since
// the singular matters in English alone.
const CatalogueEntry kCatalogue[] = {
    {M::CannotOpen, K::Error,
     "%s を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. アクセス権があるか\n3. "
     "他のプログラムから排他制御されていないか",
     "Can't open %s\nCheck following points\n\n1. dose a file exist?\n2. have read permission?\n3. other "
     "programs lock"},
    {M::CannotCreate, K::Error,
     "%s を開けません\n次の点を確認してください\n\n1. フォルダが存在しているか\n2. "
     "書きこみ可能なフォルダか\n3. 他のプログラムから排他制御されていないか\n4. "
     "既に書きこみ不能でファイルが存在していないか",
     "Can't create %s\nCheck following points\n\n1. dose a folder exist?\n2. have write permission?\n3. "
     "other porgrams lock"},
    {M::WriteFailed, K::Error, "%s への書きこみに失敗しました", "Failed in writing to %s"},
    {M::CannotOpenMp3, K::Error,
     "%s を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. アクセス権があるか\n3. "
     "他のプログラムから排他制御されていないか\n4. 正しい MP3 ファイルか",
     "Can't open %s\nCheck following points\n\n1. dose a file exist?\n2. have read permission?\n3. other "
     "programs lock\n4. dosen't a MP3 break?"},
    {M::CannotOpenCue, K::Error,
     "%s を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. "
     "イメージファイルが存在しているか\n3. イメージファイルは BINARY 形式か",
     "Can't open %s\nCheck following points\n\n1. dose a file exist?\n2. dose a image exist?\n3. is image "
     "format BINARY ?"},
    {M::CannotOpenImage, K::Error,
     "%s を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. VZI "
     "ファイルが壊れていないか",
     "Can't open %s\nCheck following points\n\n1. dose a file exist?\n2. dosen't a VZI break"},
    {M::CannotCreateTemp, K::Error, "一時ファイル\n\n %s を作成できませんでした",
     "Can't create temporaly file %s"},
    {M::CannotOpenCcd, K::Error,
     "%s を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. "
     "イメージファイルが存在しているか\n3. [CloneCD] の Version は 2 になっているか\n4. イメージが Scramble "
     "されていないか",
     "Can't open %s\nCheck following points\n\n1. dose a file exist?\n2. dose a image file exist?\n3. is "
     "Version of [CloneCD] 2?\n4. isn't a image scrambled?"},
    {M::CannotOpenCdi, K::Error,
     "%s を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. CDI ファイルを作成した "
     "Disc Juggler のバージョン\n　 以下のバージョン以外は変換できません（多分）\n\n　 V1.01.199, V1.05.340, "
     "V1.05.395, V2.00.409,\n　 V3.00.730\n\n3. バージョンアップ毎にファイル形式を変更するなどという\n　 "
     "腐った方針を採用しているソフトなど見捨てるべきです\n4. "
     "そんなソフトを利用している所とは縁を切りましょう",
     "Can't open %s\nCheck following points\n\n1. dose a file exist?\n2. version of DiscJugger what create "
     "CDI\n   converting enable versions are following only\n\n    V1.01.199, V1.05.340, V1.05.395, "
     "V2.00.409"},
    {M::CannotOpenNrg, K::Error, "%s を開けません", "Can't open %s"},
    {M::NoDataTrack, K::Report, "%s にデータトラックはありません", "%s has no data track"},
    {M::RawTrack, K::Warning,
     "%s のトラック %.2d は RAW (MODE2 XA) フォーマットです\n現在ブロックサイズは %d "
     "に設定されています\n\n変換を続行しますか？",
     "%s - track %.2d is RAW (MODE2 XA) format\nnow, block size is set to %d\n\ncontinue a convesion?"},
    {M::UnknownTrack, K::Error, "%s のトラック %.2d は不明なトラックです\n変換しません",
     "%s - track %.2d is unknown format\nskip this track"},
    {M::AudioTrack, K::Error, "%s のトラック %.2d は Audio トラックです\n変換しません",
     "%s - track %.2d is audio track\nskip this track"},
    {M::UnknownCompression, K::Error, "%s のトラック %.2d は不明な圧縮形式です\n変換しません",
     "%s - track %.2d is unknown compression format\ncan't convert"},
    {M::TrackSeekFailed, K::Error, "%s のトラック %.2d イメージ先頭への移動に失敗しました",
     "Failed in the movement to the head of image\n\n  %s - track %.2d"},
    {M::CannotAddIso, K::Error,
     "%s をトラックリストに追加できませんでした次の点を確認してください\n\n1. ファイルが存在しているか\n2. "
     "ファイルサイズは 2048/2336/2352 のどれかで割り切れるか",
     "Failed in the addition to track list of %s\nCheck following points\n1. dose a file exist?\n2. is file "
     "size satisfied either one of 2048/2336/2352?"},
    {M::CannotAddWav, K::Error,
     "%s をトラックリストに追加できませんでした次の点を確認してください\n\n1. ファイルが存在しているか\n2. "
     "正しい WAV ファイルか\n3. 既に 70 トラック登録されていないか",
     "Failed in the addition to track list of %s\nCheck following points\n1. dose a file exist?\n2. dosen't "
     "a WAV break?\n3. dosen't exceed 70 tracks?"},
    {M::CannotAddMp3, K::Error,
     "%s をトラックリストに追加できませんでした\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. "
     "正しい MP3 ファイルか\n3. 既に 70 トラック登録されていないか",
     "Failed in the addition to track list of %s\nCheck following points\n1. dose a file exist?\n2. dosen't "
     "a MP3 break?\n3. dosen't exceed 70 tracks?"},
    {M::RenameTargetExists, K::Error, "%s から %s へのリネームに失敗しました\nファイルは既に存在しています",
     "Failed in rename to %s from %s\n%s already exists"},
    {M::RenameSourceMissing, K::Error, "%s から %s へのリネームに失敗しました\n変換元ファイルが存在しません",
     "Failed in rename to %s from %s\n%s dosen't exist"},
    {M::RenameOtherDevice, K::Error, "%s から %s へのリネームに失敗しました\nデバイスが違います",
     "Failed in rename to %s from %s\ndifferent device"},
    {M::RenameOther, K::Error, "%s から %s へのリネームに失敗しました\n不明なエラーです",
     "Failed in rename to %s from %s\nunknown error"},
    {M::NoOverwriteMultipleData, K::Report,
     "複数の ISO ファイルからは上書きモード変換できません\n\n通常の変換を行います",
     "Overwrite conversion is disabled at multiple DATA track\n\nnormal conversion will be executed"},
    {M::NoOverwriteAudioCd, K::Report, "音楽 CD は上書きモード変換できません\n\n通常の変換を行います",
     "Overwrite conversion is disabled at AUDIO CD\n\nnormal conversion will be executed"},
    {M::NoOverwriteCdExtra, K::Report,
     "データトラックが先頭で無ければ上書きモード変換できません\n\n通常の変換を行います",
     "Overwrite conversion is disabled at CD-Extra\n\nnormal conversion will be executed"},
    {M::NoOverwrite2336, K::Report, "2336 イメージからは上書きモード変換できません\n\n通常の変換を行います",
     "Overwrite conversion is disabled at 2336/block image\n\nnormal conversion will be executed"},
    {M::NoOverwriteOtherDrive, K::Report,
     "異なるドライブへは上書きモード変換できません\n\n通常の変換を行います",
     "Overwrite conversion is disabled for different drive\n\nnormal conversion will be executed"},
    {M::Overwrite, K::Question, "%s は既に存在します\n\n上書きしますか？", "%s already exist\n\nOverwrite?"},
    {M::StopConversion, K::Question, "変換を中断しますか？", "Stop conversion?"},
    {M::TrackDataBad, K::Error,
     "%s のトラック %.2d のブロック %lld 以降のデータが壊れています (%s)\n変換を中止しました",
     "%s track %.2d: the data from block %lld on is damaged (%s)\nThe conversion was stopped."},
    {M::TrackShort, K::Error,
     "%s のトラック %.2d は途中で終わっています (%lld ブロック不足)\n変換を中止しました",
     "%s track %.2d ends early: %lld blocks are missing\nThe conversion was stopped."},
    {M::FilesSkipped, K::Report, "次のファイルは処理されませんでした\n\n%s",
     "These files were not processed:\n\n%s"},
    {M::TracksLeftOut, K::Report, "トラックは 70 までです\n次の %d ファイルは含まれません\n\n%s",
     "An image holds at most 70 tracks\nThese %d files are left out:\n\n%s"},
    {M::CannotFind, K::Error, "%s が見つかりません", "Can't find %s"},
    {M::PaddedTail, K::Report,
     "%s の大きさは 2048 バイトの倍数ではありません\n最後のブロックを %d バイトの 0 で埋めます",
     "The size of %s is not a multiple of 2048 bytes\nthe last block is padded with %d zero bytes"},
    {M::SystemAreaNotKept, K::Report,
     "%s の先頭 32 KB (システム領域) は 0 ではありませんが、VZI イメージには保存されません",
     "The first 32 KB of %s (the system area) are not all zero, but a VZI image does not keep them"},
    {M::NoOverwriteSystemArea, K::Report,
     "先頭 32 KB (システム領域) が 0 ではないイメージは上書きモード変換できません\n\n通常の変換を行います",
     "Overwrite conversion is disabled for an image whose first 32 KB (the system area) are not all zero\n\n"
     "normal conversion will be executed"},
    {M::NoOverwritePadded, K::Report,
     "大きさが 2048 バイトの倍数ではないイメージは上書きモード変換できません\n\n通常の変換を行います",
     "Overwrite conversion is disabled for an image whose size is not a multiple of 2048 bytes\n\n"
     "normal conversion will be executed"},
    {M::OverlappingTracks, K::Error,
     "トラック %.2d (%s) と %.2d (%s) "
     "のセクタが重なります\n\nデータトラックはディスク上の位置が変わりません。"
     "データトラックを上へ、重なるトラックより前に移動してください",
     "Tracks %.2d (%s) and %.2d (%s) would overlap on the disc\n\nData tracks keep their place on the disc: "
     "move the data track up, before the tracks it would overlap"},
    {M::CannotOpenToc, K::Error,
     "%s を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. "
     "シートが指すファイルが存在しているか\n3. 各トラックのデータが 1 つのファイルの連続した範囲か",
     "Can't open %s\nCheck following points\n\n1. does the file exist?\n2. do the files the sheet names "
     "exist?\n3. does each track's data come from one stretch of one file?"},
    {M::CannotOpenMds, K::Error,
     "%s を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. MDF "
     "ファイルが存在しているか\n3. CD のイメージか",
     "Can't open %s\nCheck following points\n\n1. does the file exist?\n2. does the MDF file exist?\n3. is "
     "it the image of a CD?"},
    {M::UnknownDiscVersion, K::Error, "%s を開けません\n\nこのファイルの版 (%s) は読めません",
     "Can't open %s\n\nfiles of this version (%s) can't be read"},
    {M::TooManyDiscTracks, K::Error, "%s には %d トラックあります\n\nVZI イメージは 70 トラックまでです",
     "%s has %d tracks\n\na VZI image holds at most 70 tracks"},
    {M::UnsupportedSectorSize, K::Error,
     "%s のトラック %.2d は 1 セクタ %d バイトです\n\nVZI イメージのセクタは 2048、2336、2352 "
     "バイトです\n（サブチャンネル付きは 2352 バイトのセクタのみ）",
     "%s - track %.2d has sectors of %d bytes\n\na VZI image holds sectors of 2048, 2336 or 2352 "
     "bytes\n(with sub-channel data only after 2352-byte sectors)"},
    {M::AudioNotPcm, K::Error,
     "%s のトラック %.2d の WAV ファイル %s は 44.1 kHz 16 ビット ステレオの PCM でも読める MP3 "
     "でもありません",
     "%s track %.2d: the WAV file %s is neither 44.1 kHz 16-bit stereo PCM nor a readable MP3"},
    {M::NotEnoughSpace, K::Error, "%s を書きこむ空き容量がありません\n\n必要 %lld MB、空き %lld MB",
     "Not enough free space for %s\n\n%lld MB needed, %lld MB free"},
    {M::DatUnreadable, K::Error, "%s は DAT ファイルとして読めません\n\n%s",
     "%s cannot be read as a DAT file\n\n%s"},
    {M::AudioMissing, K::Error, "%s のトラック %.2d の WAV ファイル %s が見つかりません",
     "%s track %.2d: the WAV file %s cannot be found"},
    {M::RawTrackUncompressed, K::Report,
     "%s のトラック %.2d は RAW (2352) トラックです\nRAW トラックは圧縮せずにそのまま格納します",
     "%s - track %.2d is a RAW (2352) track\nraw tracks are stored uncompressed"},
    {M::NoOverwriteCompressed, K::Report,
     "圧縮するイメージは上書きモード変換できません\n\n通常の変換を行います",
     "Overwrite conversion is disabled for a compressed image\n\nnormal conversion will be executed"},
    {M::EmptyTrack, K::Error, "%s のトラック %.2d は空です\nトラックのファイルにセクタがありません",
     "%s - track %.2d is empty\nits file holds no sectors"},
    {M::SheetSyntax, K::Error, "%s を開けません\n\n%d 行目: \"%s\" が読めません",
     "Can't open %s\n\nline %d: \"%s\" cannot be read there"},
    {M::SheetFileMissing, K::Error, "%s を開けません\n\n%d 行目: ファイル %s がシートのフォルダにありません",
     "Can't open %s\n\nline %d: the file %s is not in the sheet's folder"},
    {M::SheetFileOutside, K::Error,
     "%s を開けません\n\n%d 行目: ファイル %s はシートのフォルダの外にあり、同じ名前のファイルもシートの横に"
     "ありません\n読むのはシートのフォルダとその下のフォルダにあるファイルだけです",
     "Can't open %s\n\nline %d: the file %s lies outside the sheet's folder, and no file of its name is "
     "beside the sheet\nonly files in the sheet's folder and its sub-folders are read"},
    {M::SheetFileType, K::Error,
     "%s を開けません\n\n%d 行目: FILE の種類 %s は読めません (BINARY、MOTOROLA、WAVE、FLAC、MP3 は読めます)",
     "Can't open %s\n\nline %d: FILE type %s cannot be read (BINARY, MOTOROLA, WAVE, FLAC and MP3 can)"},
    {M::SheetAudioFormat, K::Error,
     "%s を開けません\n\n%d 行目: %s は CD の音声 (44.1 kHz 16 ビット ステレオの PCM) ではありません",
     "Can't open %s\n\nline %d: %s is not CD audio (44.1 kHz 16-bit stereo PCM)"},
    {M::SheetTrackNumber, K::Error,
     "%s を開けません\n\n%d 行目: トラック %.2d の番号が順番どおりではないか、99 を超えています",
     "Can't open %s\n\nline %d: track %.2d is out of sequence or past track 99"},
    {M::SheetTrackType, K::Error, "%s を開けません\n\n%d 行目: トラックの種類 %s は読めません",
     "Can't open %s\n\nline %d: track type %s cannot be read"},
    {M::SheetNoIndex1, K::Error, "%s を開けません\n\n%d 行目: トラック %.2d に INDEX 01 がありません",
     "Can't open %s\n\nline %d: track %.2d has no INDEX 01"},
    {M::SheetPastEnd, K::Error,
     "%s を開けません\n\n%d 行目: トラック %.2d の位置が %s の終わりを超えています",
     "Can't open %s\n\nline %d: track %.2d lies past the end of %s"},
    {M::SheetBackwards, K::Error,
     "%s を開けません\n\n%d 行目: トラック %.2d の INDEX がその前の INDEX より前にあります",
     "Can't open %s\n\nline %d: the INDEX of track %.2d lies before the one above it"},
    {M::SheetPieces, K::Error,
     "%s を開けません\n\n%d 行目: データトラック %.2d の %lld か所の範囲に、どのファイルにもないセクタ "
     "(SILENCE、ZERO) が混じっています\nデータトラックのセクタはすべてファイルから取られなければなりません",
     "Can't open %s\n\nline %d: data track %.2d has sectors that no file holds (SILENCE, ZERO) among its "
     "%lld stretches\na data track's sectors must all come from files"},
    {M::SheetGapSound, K::Error,
     "%s を開けません\n\n%d 行目: トラック %.2d の前のギャップ (%s の %lld セクタ) "
     "には音があり、前のトラックに続けて残すことができません",
     "Can't open %s\n\nline %d: the gap before track %.2d (%s, %lld sectors) holds sound that the track "
     "before cannot keep"},
    {M::HiddenAudio, K::Question,
     "%s にはトラック 01 の INDEX 01 より前に %lld セクタの音があります (隠しトラック)\nVZI "
     "イメージには残せません\n\nこの音を除いて変換しますか？",
     "%s holds %lld sectors of sound before track 01's INDEX 01 (a hidden track)\na VZI image cannot keep "
     "them\n\nConvert without them?"},
    {M::GapKeptWithTrack, K::Report,
     "%s: トラック %.2d の前のギャップには音があります\nその %lld セクタはトラック %.2d の終わりに残します",
     "%s: the gap before track %.2d holds sound\nits %lld sectors stay at the end of track %.2d"},
    {M::GapMadeAnew, K::Report,
     "%s: トラック %.2d のギャップの %lld セクタは空ではありません\nVZI "
     "イメージは空のセクタとして作り直します",
     "%s: track %.2d has %lld gap sectors that are not empty\na VZI image makes them anew as empty sectors"},
    {M::GapDropped, K::Report,
     "%s: トラック %.2d の前のギャップの %lld セクタはどのトラックにも残せないため、除きます",
     "%s: the gap before track %.2d holds %lld sectors that no track can keep: they are left out"},
    {M::GraphicsNotKept, K::Report,
     "%s: トラック %.2d は CD+G です\nグラフィックス (1 セクタ 96 バイト) は VZI イメージに残せません",
     "%s: track %.2d is CD+G\nits graphics (96 bytes a sector) are not kept in a VZI image"},
    {M::MountUsage, K::Error,
     "使い方: vziutil --mount イメージ フォルダ [-f] [--nonempty]\n        vziutil --unmount フォルダ",
     "Usage: vziutil --mount IMAGE FOLDER [-f] [--nonempty]\n       vziutil --unmount FOLDER"},
    {M::MountNotFolder, K::Error,
     "%s はフォルダではありません\nマウント先には既にあるフォルダを指定してください",
     "%s is not a folder\nMount on a folder that exists."},
    {M::MountNoFuse, K::Error,
     "FUSE が使えません (%s: %s)\nfuse3 をインストールし、/dev/fuse を使えるようにしてください",
     "FUSE is not available (%s: %s)\nInstall fuse3 and give access to /dev/fuse."},
    {M::MountFailed, K::Error, "%s を %s にマウントできませんでした", "Can't mount %s on %s"},
    {M::MountSectorUnreadable, K::Error,
     "%s のトラック %.2d の LBA %lld は読めません（そのセクタの読み出しは EIO になります）",
     "%s track %.2d: LBA %lld cannot be read (reads of it fail with EIO)"},
    {M::MountBlockDamaged, K::Error,
     "%s のトラック %.2d の LBA %lld は読めません: %s（そのセクタの読み出しは EIO になります）",
     "%s track %.2d: LBA %lld cannot be read: %s (reads of it fail with EIO)"},
    {M::MountImageChanged, K::Error,
     "%s はマウント中に変更されたか削除されました（読み出しは EIO になります）",
     "%s changed or disappeared while mounted (reads fail with EIO)"},
    {M::MountHidesInput, K::Error,
     "%s にはマウントできません\n\nこのマウントが読む %s がその中にあり、マウントで隠れてしまいます\n"
     "別の空のフォルダにマウントしてください",
     "Can't mount on %s\n\nit holds %s, which this mount reads and would hide\nMount on an empty folder "
     "elsewhere."},
    {M::MountNotEmpty, K::Error,
     "%s は空ではありません\n\nマウントするとその中のファイルが隠れます\n空のフォルダを指定するか、"
     "--nonempty を付けてください",
     "%s is not empty\n\nthe mount would hide the files in it\nMount on an empty folder, or add "
     "--nonempty."},
    {M::MountInUse, K::Error,
     "%s には既にイメージがマウントされています\n\n先に vziutil --unmount でそのマウントを終了してください",
     "%s already shows a mounted image\n\nend that mount first with vziutil --unmount"},
    {M::MountStale, K::Error,
     "%s には、終了したプログラムのマウントが残っています\n\n次のコマンドで取り除いてください: %s",
     "%s still holds the mount of a program that has ended\n\nclear it with: %s"},
    {M::NotOurMount, K::Error, "%s は vziutil がマウントしたフォルダではないので、マウントを終了しません",
     "%s is not a folder vziutil mounted, so nothing is unmounted"},
    {M::AudioCutWhileRead, K::Error,
     "%s のトラック %.2d の WAV ファイル %s は読んでいる間に短くなりました (LBA %lld 以降の音がありません)",
     "%s track %.2d: the WAV file %s became shorter while it was read (no sound from LBA %lld on)"},
    {M::LeftoverTemporary, K::Report,
     "以前の実行が書きかけのまま残した %s "
     "がここにあります\n\nこのファイルには触れません。不要なら削除してください",
     "An unfinished %s from an earlier run was left here\n\nit was not touched: remove it when you no longer "
     "need it"},
    {M::OutputAppeared, K::Error,
     "%s は書きこみ中に別のプログラムが作成しました\n\nそのファイルは残し、この実行の出力は削除しました",
     "%s was created by another program while this run wrote it\n\nthat file was kept, and this run's output "
     "removed"},
    {M::UnquotableName, K::Error,
     "%s は CUE シートにできません\n\n名前の中の文字 %s は、どの CUE シートにも書けません",
     "%s can't be written as a CUE sheet\n\nits name holds the character %s, which no CUE sheet can hold"},
    {M::TrackTableFaulty, K::Error, "%s\n\nトラック表が壊れているため、何も書きこみませんでした",
     "%s\n\nthe track table is damaged: nothing was written"},
    {M::InputIsOutput, K::Error,
     "%s はこの変換が読むファイルなので、書きこみ先にできません\n\n"
     "設定ウィンドウで別の出力先フォルダを選んでください",
     "%s is a file this conversion reads, so it can't be written\n\n"
     "Choose another output folder in the settings window"},
    {M::SourceSectorsMissing, K::Error,
     "%s のトラック %.2d: %s は LBA %lld でトラックの途中で終わっています\n変換を中止しました",
     "%s track %.2d: %s ends at LBA %lld, before the track does\nThe conversion was stopped."},
    {M::SourceSectorsUnreadable, K::Error,
     "%s のトラック %.2d: LBA %lld を %s から読めません\n変換を中止しました",
     "%s track %.2d: LBA %lld cannot be read from %s\nThe conversion was stopped."},
    {M::Mode1AsBlocks, K::Report,
     "%s のトラック %.2d: MODE1 (2352) のすべてのセクタがデータ 2048 バイトから元どおりに作り直せます\n"
     "2048 バイトのブロックとして圧縮して格納します (-c で同じセクタに戻ります)",
     "%s - track %.2d: every MODE1 (2352) sector rebuilds exactly from its 2048 bytes of data\n"
     "stored compressed as 2048-byte blocks (-c gives the same sectors back)"},
    {M::Mode1KeptRaw, K::Report,
     "%s のトラック %.2d は RAW (2352) トラックです\nブロック %lld "
     "のセクタがデータから元どおりに作り直せないため、"
     "圧縮せずにそのまま格納します",
     "%s - track %.2d is a RAW (2352) track\nthe sector of block %lld does not rebuild from its data, "
     "so the track is stored uncompressed"},
    {M::GapWrittenEmpty, K::Report,
     "%s: トラック %.2d のギャップの %lld セクタは空ではありません\n空のセクタとして作り直します",
     "%s: track %.2d has %lld gap sectors that are not empty\nthey are made anew as empty sectors"},
    {M::GraphicsNotWritten, K::Report,
     "%s: トラック %.2d は CD+G です\nグラフィックス (1 セクタ 96 バイト) は書きこみません",
     "%s: track %.2d is CD+G\nits graphics (96 bytes a sector) are not written"},
    {M::HiddenAudioNotWritten, K::Question,
     "%s にはトラック 01 の INDEX 01 より前に %lld セクタの音があります "
     "(隠しトラック)\nこの変換では残せません\n\nこの音を除いて変換しますか？",
     "%s holds %lld sectors of sound before track 01's INDEX 01 (a hidden track)\nthis conversion cannot "
     "keep them\n\nConvert without them?"},
    {M::GapStartsTrack, K::Report,
     "%s: トラック %.2d の前のギャップには音があります\nその %lld セクタを残せる前の音声トラックがないため、"
     "トラック %.2d を INDEX 00 から始めます",
     "%s: the gap before track %.2d holds sound\nno audio track before it can keep its %lld sectors, so "
     "track "
     "%.2d starts at its INDEX 00"},
    {M::PartSectorFilled, K::Report,
     "%s: トラック %.2d の音声ファイルはセクタの途中で終わっています\n最後のセクタの残り %lld "
     "バイトを無音で埋めます",
     "%s: the audio file of track %.2d ends inside a sector\nthe %lld bytes that fill up its last sector are "
     "silence"},
    {M::SheetExtraNotKept, K::Report, "%s: シートの %s は VZI イメージに残せないため、除きます",
     "%s: the sheet's %s cannot be kept in a VZI image: left out"},
    {M::SheetExtraNotWritten, K::Report, "%s: シートの %s は書きこみません",
     "%s: the sheet's %s is not written"},
    {M::SubChannelNotKept, K::Report,
     "%s: データトラック %.2d のサブチャンネル (1 セクタ %d バイト) は VZI イメージに残せません",
     "%s: the sub-channel data of data track %.2d (%d bytes a sector) is not kept in a VZI image"},
    {M::SubChannelNotWritten, K::Report,
     "%s: データトラック %.2d のサブチャンネル (1 セクタ %d バイト) は書きこみません",
     "%s: the sub-channel data of data track %.2d (%d bytes a sector) is not written"},
    {M::NotAudioFile, K::Error, "%s は音声ファイル (WAV・MP3) ではありません",
     "%s is not an audio file (WAV or MP3)"},
    {M::DiscardTrackEdits, K::Question, "トラックリストの変更を破棄して閉じますか？",
     "Close and throw away the changes to the track list?"},
    {M::OutputWritten, K::Report, "書きこみ: %s", "Wrote %s"},
    {M::OutputsInFolder, K::Report, "書きこみ: %2$s に %1$d ファイル", "Wrote %d files in %s"},
    {M::OutputFolder, K::Report, "出力先: %s", "Written to %s"},
    {M::NothingWritten, K::Report, "書きこんだファイルはありません", "Nothing was written"},
    {M::SheetNotOurs, K::Report,
     "%s はこのイメージから書き出したシートではないので、上書きしません\n\nシートは %s に、BIN "
     "ファイルはその名前で書きこみます",
     "%s is not a sheet written from this image, so it is not replaced\n\nthe sheet is written as %s, the "
     "BIN files by "
     "its name"},
    {M::OverwriteSet, K::Question,
     "%s の %d 個のファイル (シートと BIN) は既に存在します\n\n上書きしますか？",
     "%s: %d files of this sheet and its BINs already exist\n\nOverwrite them?"},
    {M::CannotDescribe, K::Error,
     "%s は VZI イメージにできません\n\nイメージが 4 GB を超えるか、WAV ファイル名が 127 "
     "バイトを超えています",
     "%s can't be made into a VZI image\n\nthe image would exceed 4 GB, or a WAV file name exceeds 127 "
     "bytes"},
    {M::NoOverwriteNotSource, K::Report,
     "データトラックが指定されたファイルではないため上書きモード変換できません\n\n通常の変換を行います",
     "Overwrite conversion is disabled: the data track is not the file given\n\nnormal conversion will be "
     "executed"},
    {M::ReportCannotOpen, K::Error, "%s を開けませんでした", "Can't open %s"},
    {M::NotVziFile, K::Error, "%s は VZI ファイルではありません", "%s is not VZI file"},
    {M::RawTrackDeclined, K::Report,
     "RAW トラックは変換しませんでした。ブロックサイズ (2048・2336・2352) は設定ファイルの "
     "[VZI2ISO_XA] OUTPUT_BLOCK で、この確認は [VZI2ISO_MISC] WARN_XA で設定します",
     "The raw track was skipped. Its block size (2048, 2336 or 2352) is set by OUTPUT_BLOCK in [VZI2ISO_XA] "
     "of the "
     "settings file, this question by WARN_XA in [VZI2ISO_MISC]."},
    {M::WriteFailedBecause, K::Error, "%s への書きこみに失敗しました\n\n%s", "Failed in writing to %s\n\n%s"},
    {M::OverwriteDeclined, K::Report, "%s は上書きしませんでした\nこのファイルを書く変換は行いませんでした",
     "%s was not overwritten\nthe conversion that writes it was skipped"},
    {M::SystemAreaNotRebuilt, K::Report,
     "%s の先頭 16 セクタ (システム領域) は VZI イメージが読み出し時に作るものと違います (セクタ %lld から)\n"
     "VZI イメージには保存されません",
     "The first 16 sectors of %s (the system area) differ from the ones an image gives back, from sector "
     "%lld "
     "on\na VZI image does not keep them"},
    {M::Mode1AsBlocksAfterSystemArea, K::Report,
     "%s のトラック %.2d: システム領域より後の MODE1 (2352) のすべてのセクタがデータ 2048 "
     "バイトから元どおりに作り直せます\n"
     "2048 バイトのブロックとして圧縮して格納します (-c でそれらのセクタに戻ります)",
     "%s - track %.2d: every MODE1 (2352) sector after the system area rebuilds exactly from its 2048 bytes "
     "of data\nstored compressed as 2048-byte blocks (-c gives those sectors back)"},
    {M::HiddenAudioDeclined, K::Report, "1 曲目の前の音を残すため %s は変換しませんでした",
     "%s was skipped, to keep the sound before track 1"},
    {M::NoOutputFolder, K::Error, "出力先フォルダを指定してください", "Specify the output folder"},
    {M::RegistrationFailed, K::Error, "%s の HKEY_CLASSES_ROOT への登録に失敗しました",
     "Failed in registoration to HKEY_CLASSES_ROOT of %s"},
    {M::EditNoDataMove, K::Error,
     "既存 VZI ファイルのトラック編集時には、データトラックのアドレスが変わる移動はできません",
     "In the VZI track edit mode, can't move a track so that a DATA track's address changes"},
    {M::EditNoDataDelete, K::Error, "既存 VZI ファイルのトラック編集時には、データトラックの削除はできません",
     "In the VZI track edit mode, can't delete DATA track"},
    {M::EditNoDataAdd, K::Error, "既存 VZI ファイルのトラック編集時には、データトラックの追加はできません",
     "In the VZI track edit mode, can't add DATA track"},
    {M::CannotAddTrack, K::Error, "%s をトラックリストに追加できませんでした",
     "Failed in the addition to track list of %s"},
    {M::NotATrackFile, K::Error,
     "%s は音声ファイル (WAV・MP3) でも、2048・2336・2352 バイトのブロックのトラックイメージでもありません",
     "%s is neither an audio file (WAV or MP3) nor a track image of 2048, 2336 or 2352-byte blocks"},
    {M::TrackListFull, K::Error, "トラックは 70 個までです", "A track list holds at most 70 tracks"},

    // ---- lines. `track`, `LBA` and the figures of a fault line stay as they
    // are in both languages, so a line reads the same to a script in either.
    {M::RunSummary, K::Line, "%d ファイル: 完了 %d、未処理 %d、失敗 %d",
     "%d files: %d done, %d skipped, %d failed"},
    {M::RunSummaryOne, K::Line, "%d ファイル: 完了 %d、未処理 %d、失敗 %d",
     "%d file: %d done, %d skipped, %d failed"},
    {M::TableOverlap, K::Line, "%s: track %.2d と track %.2d の範囲が重なっています",
     "%s: track %.2d overlaps track %.2d"},
    {M::TableOutOfOrder, K::Line, "%s: track %.2d が前のトラックより前から始まります",
     "%s: track %.2d starts before the track before it"},
    {M::TableImpossibleLength, K::Line,
     "%s: track %.2d: トラック表の位置、長さまたはギャップがありえない値です",
     "%s: track %.2d: its place, length or gap in the track table is impossible"},
    {M::TableNoSystemArea, K::Line,
     "%s: track %.2d: 最初のデータトラックが %d ブロックしかありません (システム領域だけで 16 ブロック)",
     "%s: track %.2d: the first data track holds %d blocks, fewer than its 16-block system area"},
    {M::TableEmptyTrack, K::Line, "%s: track %.2d は空です (%s にセクタが 1 つもありません)",
     "%s: track %.2d is empty: %s holds no sector of it"},
    {M::VerifyHeadTrack, K::Line, "トラック", "Track"},
    {M::VerifyHeadMode, K::Line, "モード", "Mode"},
    {M::VerifyHeadSectors, K::Line, "セクタ数", "Sectors"},
    {M::VerifyNotImage, K::Line, "%s: ヘッダまたはトラック表が読めません",
     "%s: the header or the track table cannot be read"},
    {M::VerifyUnknownTrack, K::Line, "%s: track %.2d の種類が不明です",
     "%s: track %.2d is of an unknown type"},
    {M::VerifyEdc, K::Line, "%s: track %.2d: LBA %lld: EDC が一致しません",
     "%s: track %.2d: LBA %lld: the EDC does not match"},
    {M::VerifyEcc, K::Line, "%s: track %.2d: LBA %lld: ECC が一致しません",
     "%s: track %.2d: LBA %lld: the ECC does not match"},
    {M::VerifyShort, K::Line, "%s: track %.2d: LBA %lld: イメージがここで終わっています (%lld ブロック不足)",
     "%s: track %.2d: LBA %lld: the image ends here, %lld blocks are missing"},
    {M::VerifyDamaged, K::Line, "%s: track %.2d: LBA %lld: ここから先のデータが壊れています (%s)",
     "%s: track %.2d: LBA %lld: the data from here on is damaged (%s)"},
    {M::VerifySeek, K::Line, "%s: track %.2d: データの位置へ移れません",
     "%s: track %.2d: its data cannot be reached"},
    {M::VerifyAudioBad, K::Line,
     "%s: track %.2d: WAV ファイル %s は 44.1 kHz 16 ビット ステレオの PCM でも読める MP3 でもありません",
     "%s: track %.2d: the WAV file %s is neither 44.1 kHz 16-bit stereo PCM nor a readable MP3"},
    {M::VerifyAudioMissing, K::Line, "%s: track %.2d: WAV ファイル %s が見つかりません",
     "%s: track %.2d: the WAV file %s cannot be found"},
    {M::VerifyAudioShort, K::Line,
     "%s: track %.2d: WAV ファイル %s は %lld セクタ分しかありません (トラックは %d セクタ)",
     "%s: track %.2d: the WAV file %s holds %lld sectors of a track of %d"},
    {M::VerifyAudioCut, K::Line, "%s: track %.2d: LBA %lld: WAV ファイル %s は読んでいる間に短くなりました",
     "%s: track %.2d: LBA %lld: the WAV file %s became shorter while it was read"},
    {M::VerifyMp3WithinFrame, K::Line,
     "%s: track %.2d: WAV ファイル %s の MP3 はデコードすると %lld セクタ (トラックは %d セクタ、差は 1 "
     "フレーム以内で無音で補います)",
     "%s: track %.2d: note: the MP3 of the WAV file %s decodes to %lld sectors of a track of %d (within one "
     "frame; "
     "silence fills the rest)"},
    {M::VerifyStopped, K::Line, "%s: 中止しました", "%s: stopped"},
    {M::VerifyGame, K::Line, "%s: DAT のゲーム \"%s\" と一致します",
     "%s: matches the game \"%s\" of the DAT files"},
    {M::VerifyNoGame, K::Line, "%s: DAT のどのゲームとも一致しません",
     "%s: matches no game of the DAT files"},
    {M::VerifyTrackUnmatched, K::Line, "%s: track %.2d は DAT のどのトラックとも一致しません",
     "%s: track %.2d matches no track of the DAT files"},
    {M::VerifyClosing, K::Line, "%s: %d トラックを検査、問題 %d 件",
     "%s: %d tracks checked, faults found: %d"},
    {M::VerifyClosingOne, K::Line, "%s: %d トラックを検査、問題 %d 件",
     "%s: %d track checked, faults found: %d"},
    {M::ChdHunkCrc, K::Line, "%s: track %.2d: LBA %lld: ハンク %lld の CRC が一致しません",
     "%s: track %.2d: LBA %lld: the CRC of hunk %lld does not match"},
    {M::ChdHunkUndecodable, K::Line, "%s: track %.2d: LBA %lld: ハンク %lld を伸長できません",
     "%s: track %.2d: LBA %lld: hunk %lld cannot be decoded"},
    {M::ChdHunkCutShort, K::Line, "%s: track %.2d: LBA %lld: ハンク %lld の前でファイルが終わっています",
     "%s: track %.2d: LBA %lld: the file ends before hunk %lld"},
    {M::ChdHunkUnreadable, K::Line, "%s: track %.2d: LBA %lld: ハンク %lld を読めません",
     "%s: track %.2d: LBA %lld: hunk %lld cannot be read"},
    {M::ChdHunkParent, K::Line, "%s: track %.2d: LBA %lld: ハンク %lld の親 CHD のデータを読めません",
     "%s: track %.2d: LBA %lld: the parent's data of hunk %lld cannot be read"},
    {M::ChdDataSha1, K::Line, "%s: データの SHA-1 %s がヘッダの %s と一致しません",
     "%s: the SHA-1 of the data, %s, is not the %s of the header"},
    {M::ChdOverallSha1, K::Line, "%s: データとメタデータの SHA-1 %s がヘッダの %s と一致しません",
     "%s: the SHA-1 of data and metadata, %s, is not the %s of the header"},
    {M::ChdVersion, K::Line, "%s: CHD バージョン %s は読めません (読めるのは 3・4・5)",
     "%s: CHD version %s is not read (versions 3, 4 and 5 are)"},
    {M::ChdDamaged, K::Line, "%s: CHD が壊れています: %s", "%s: the CHD is damaged: %s"},
    {M::ChdNotCd, K::Line, "%s: この CHD は CD ではありません (ハードディスクやレーザーディスクのイメージ)",
     "%s: this CHD holds no CD (it is an image of a hard disk or a laser disc)"},
    {M::ChdGdRom, K::Line, "%s: GD-ROM (ドリームキャスト) の CHD です。GD-ROM は読めません",
     "%s: a GD-ROM (Dreamcast) CHD; GD-ROM images are not read"},
    {M::ChdCodec, K::Line, "%s: ハンクの圧縮方式 %s は読めません",
     "%s: its hunks are coded by %s, which is not read"},
    {M::ChdNeedsParent, K::Line,
     "%s: ハンクが親 CHD (SHA-1 %s) を参照しています。--parent FILE で親を指定してください",
     "%s: its hunks refer to a parent CHD with the SHA-1 %s; name it with --parent FILE"},
    {M::ChdWrongParent, K::Line, "%s: 指定された親 CHD は参照先 (SHA-1 %s) ではありません",
     "%s: the parent CHD given is not the one its hunks refer to (SHA-1 %s)"},
    {M::ChdParentUnusable, K::Line, "%s: 指定された親 CHD を読めないか、それ自体に親があります",
     "%s: the parent CHD given cannot be read, or has a parent of its own"},
    // The front ends' own texts: the terminal's track list, --help, the start-up notices.
    {M::TrackListHeading, K::Line, "トラック設定", "Track Edit"},
    {M::TrackListName, K::Line, "ファイル名", "Filename"},
    {M::TrackListType, K::Line, "種類", "Type"},
    {M::TrackListStart, K::Line, "開始", "Start"},
    {M::TrackListEnd, K::Line, "終了", "End"},
    {M::TrackListOutput, K::Line, "出力ファイル： %s", "Output :   %s"},
    // --help, within 80 columns: every switch, every input, the settings file
    // (as the program finds it) and the exit statuses.
    {M::Usage, K::Line,
     "使い方: vziutil [スイッチ] [ファイル...]\n"
     "  game.vzi          データトラックをトラックファイルに (game_01.iso ...)\n"
     "  game.iso          トラックファイルとフォルダの WAV/MP3 から game.vzi を作成\n"
     "                    (.iso .bin .img .xa .wav .mp3 など)\n"
     "  game.cue          他のツールのディスクイメージから game.vzi を作成\n"
     "                    (.cue .ccd .cdi .nrg .toc .mds)\n"
     "  -l FILE...        イメージのレポートを表示 (.vzi .chd)\n"
     "  -r FILE.mp3...    MP3 ファイルを WAV ファイルに包む\n"
     "  -e FILE.vzi...    イメージのオーディオトラックを編集\n"
     "  -c FILE...        イメージを CUE シートと BIN ファイルに\n"
     "  --chd FILE...     イメージを CHD ファイルに (エミュレータが読む形式)\n"
     "  --chd=cdzs,cdfl FILE...\n"
     "                    同じく zstd で (速く伸長。読めるのは新しいエミュレータだけ:\n"
     "                    どれでも読めるのは既定の --chd=cdlz,cdzl,cdfl)\n"
     "                    (-c・--chd・--mount は .vzi と上のディスクイメージを読む)\n"
     "  -v [X.dat] FILE.vzi|FILE.chd...\n"
     "                    イメージを検査 (各トラックの CRC32・MD5・SHA-1、DAT と照合)\n"
     "  --parent FILE.chd 後の CHD ファイルの親 CHD\n"
     "  --json            -l と -v の結果を 1 イメージ 1 行の JSON で標準出力に\n"
     "                    (フォルダでは各ファイルと最後に集計の JSON)\n"
     "  フォルダ          その中と下にある、スイッチが読むイメージすべて\n"
     "  -j N              N ファイルずつ並行して処理 (既定: コア数、--chd は半分)\n"
     "  --force           完成済みの出力も作り直す (既定では飛ばす)\n"
     "  --remove-source   -c・--chd・変換: 出力を読み返して一致したら元を削除\n"
     "  --m3u             複数ディスクのゲームに GAME.m3u を作成\n"
     "  --mount FILE FOLDER [-f] [--nonempty]\n"
     "                    イメージを -c と変換が書くファイルとして読み取り専用で表示\n"
     "                    (-m も可。-f: フォアグラウンドで動作。--nonempty: 空でない\n"
     "                    フォルダにもマウント)\n"
     "  --unmount FOLDER  マウントを終了 (fusermount3 -u FOLDER と同じ)\n"
     "  -h, --help        この説明   --version  バージョン\n"
     "スイッチは後のファイルに効きます。ファイルなしで設定ウィンドウを開きます\n"
     "設定ファイル: %s\n"
     "終了ステータス: 0 すべて処理、1 失敗したファイルがある (または中止)、\n"
     "                2 使い方の誤り",
     "Usage: vziutil [switch] [file...]\n"
     "  game.vzi          write the image's data tracks as track files (game_01.iso)\n"
     "  game.iso          pack a track file and the WAV/MP3 files of its folder into\n"
     "                    game.vzi (.iso .bin .img .xa .wav .mp3 ...)\n"
     "  game.cue          pack another tool's disc image into game.vzi\n"
     "                    (.cue .ccd .cdi .nrg .toc .mds)\n"
     "  -l FILE...        show the report of images (.vzi .chd)\n"
     "  -r FILE.mp3...    wrap MP3 files into WAV files\n"
     "  -e FILE.vzi...    edit the audio tracks of images\n"
     "  -c FILE...        write images as a CUE sheet with BIN files\n"
     "  --chd FILE...     write images as CHD files (the format emulators load)\n"
     "  --chd=cdzs,cdfl FILE...\n"
     "                    the same by zstd (decodes faster; newer emulators only:\n"
     "                    every one reads the default, --chd=cdlz,cdzl,cdfl)\n"
     "                    (-c, --chd and --mount read .vzi and every disc image above)\n"
     "  -v [X.dat] FILE.vzi|FILE.chd...\n"
     "                    verify images (CRC32, MD5, SHA-1 of each track; DAT files)\n"
     "  --parent FILE.chd the parent CHD of the CHD files after it\n"
     "  --json            -l and -v print one JSON object per image and line\n"
     "                    (for a folder: one per file and a summary object)\n"
     "  FOLDER            every image in and below it that the switch reads\n"
     "  -j N              N files at a time (default: every core; half for --chd)\n"
     "  --force           write again outputs that are complete (else skipped)\n"
     "  --remove-source   -c, --chd, packing: remove a source once its outputs\n"
     "                    were read back and found equal\n"
     "  --m3u             a GAME.m3u beside the outputs of a multi-disc game\n"
     "  --mount FILE FOLDER [-f] [--nonempty]\n"
     "                    show the image read-only as the files -c and extraction\n"
     "                    write (also -m; -f: serve in the foreground; --nonempty:\n"
     "                    also on a folder that holds files)\n"
     "  --unmount FOLDER  end a mount (as fusermount3 -u FOLDER does)\n"
     "  -h, --help        this text    --version  the version\n"
     "A switch holds for the files after it. Without files the settings window opens.\n"
     "Settings file: %s\n"
     "Exit status: 0 every file processed, 1 a file failed (or a stop), 2 usage error"},
    {M::UnknownOption, K::Line, "%s というオプションはありません。--help をご覧ください",
     "unknown option %s; try --help"},
    {M::DisplayNotAnswering, K::Line,
     "ディスプレイ %s に接続できません (応答がないか接続を拒否されました)。端末で実行します。",
     "no display answers at %s; running in the terminal."},
    {M::WindowsNotShown, K::Line, "ウィンドウを表示できません (%s)。端末で実行します。",
     "the windows cannot be shown (%s); running in the terminal."},
    {M::SettingsNeedDisplay, K::Line,
     "設定ウィンドウにはグラフィカルセッションが必要です (DISPLAY も WAYLAND_DISPLAY もありません)。\n"
     "ファイルを指定すると変換します。例: vziutil game.vzi",
     "the settings window needs a graphical session (no DISPLAY or WAYLAND_DISPLAY).\n"
     "Give files on the command line to convert them, for example: vziutil game.vzi"},
    {M::SettingsDisplayRefused, K::Line,
     "設定ウィンドウにはグラフィカルセッションが必要です (ディスプレイが応答しません)。\n"
     "ファイルを指定すると変換します。例: vziutil game.vzi",
     "the settings window needs a graphical session (the display does not answer).\n"
     "Give files on the command line to convert them, for example: vziutil game.vzi"},
    // A run over many files.
    {M::FolderHasNoImages, K::Line, "%s にはこのスイッチで扱うファイルがありません",
     "%s holds no file this switch reads"},
    {M::BadJobCount, K::Line, "-j には同時に処理するファイル数 (1〜64) を指定してください: %s",
     "-j takes the number of files at a time (1 to 64): %s"},
    {M::BatchProgressLine, K::Line, "%d/%d ファイル  %s / %s  %s  残り %s",
     "%d/%d files  %s of %s  %s  %s left"},
    {M::FileEndedDone, K::Line, "[%d/%d] 完了 %s", "[%d/%d] done %s"},
    {M::FileEndedSkipped, K::Line, "[%d/%d] 未処理 %s: %s", "[%d/%d] skipped %s: %s"},
    {M::FileEndedFailed, K::Line, "[%d/%d] 失敗 %s: %s", "[%d/%d] failed %s: %s"},
    {M::FileStopped, K::Line, "中止しました", "stopped"},
    {M::OutputComplete, K::Report, "%s は完成済みです (作り直すには --force)",
     "%s is already complete (--force writes it again)"},
    // Outputs read back against their source (resuming a run, --remove-source).
    {M::WrittenMissing, K::Line, "%s がありません", "%s is missing"},
    {M::WrittenSize, K::Line, "%s は %lld バイトです (元からは %lld バイト)",
     "%s holds %lld bytes, the source gives %lld"},
    {M::WrittenUnreadable, K::Line, "%s を読み返せません", "%s cannot be read back"},
    {M::WrittenSourceUnreadable, K::Line, "元のディスクを最後まで読めません",
     "the source cannot be read to its end"},
    {M::WrittenDiffers, K::Line, "%s の SHA-1 %s が元からの %s と違います",
     "%s has the SHA-1 %s, the source gives %s"},
    {M::WrittenSheetDiffers, K::Line, "%s はこのディスクのシートではありません",
     "%s is not the sheet of this disc"},
    {M::SourceKept, K::Report, "元のファイル %s は削除しませんでした: %s", "The source %s was kept: %s"},
    {M::SourceRemoved, K::Report, "出力を読み返して一致したので元のファイルを削除しました: %s",
     "The outputs were read back and found equal; removed the source %s"},
    {M::PlaylistNotOurs, K::Error, "%s は別に作られたプレイリストなので書きかえませんでした",
     "%s is a playlist made otherwise: it was not replaced"},
};

// Stops the build when an id has no row or a row has no id, provided Count stays the last
// enumerator. It compares numbers of rows and not their order: two swapped rows still compile, and
// each id would then show the other's text.
static_assert(sizeof kCatalogue / sizeof kCatalogue[0] == size_t(MessageId::Count));

}  // namespace

// The row comes straight from the id's numeric value, without a search. The reference points into
// the constant table, so it stays valid for the whole run and the caller has nothing to free.
const CatalogueEntry& CatalogueEntryOf(MessageId id) {
  // There is no range check here: the id must be a real message below MessageId::Count. Count
  // itself would index one row past the end of the table.
  return kCatalogue[size_t(id)];
}

// printf into a string of the size the text needs.
static std::string FormatList(const char* format, va_list args) {
  // The arguments are walked twice, once to measure and once to write. The first vsnprintf leaves
  // args in an indeterminate state, so the second pass needs a copy of its own.
  va_list again;
  // The copy must be taken before the first vsnprintf below, while args still stands at the first
  // argument.
  va_copy(again, args);
  // With no buffer and size 0, vsnprintf writes nothing and returns the length the text would
  // have, without its terminating zero. A negative result reports an error in the conversion.
  int n = vsnprintf(nullptr, 0, format, args);
  // One byte more than the length, for the terminating zero: a text of 7 bytes gets a buffer of 8.
  // After an error the buffer is a single byte. The vector starts out filled with zeros, so even
  // then it holds a valid empty string.
  std::vector<char> out(size_t(n > 0 ? n : 0) + 1);
  // The size given is that of the whole buffer, terminator included. It was measured from the same
  // format and arguments, so the text fits without being cut.
  vsnprintf(out.data(), out.size(), format, again);
  // Ends the copy made here. The list passed in belongs to FormatText, which started it and ends
  // it after this call.
  va_end(again);
  // The string is built from a plain char pointer, so it stops at the first zero byte and the
  // terminator does not become part of it.
  return out.data();
}

// Plain printf rules hold here: the format's conversions and the arguments must agree in number
// and type, down to the width of an integer. FormatOne keeps to this by passing either a char
// pointer for "s" or a long long for a conversion rebuilt with "ll". A format whose arguments come
// as TextValue goes through FormatCatalogueText instead.
std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The text is finished and held in a string before va_end, since the argument list may not be
  // used after that.
  std::string text = FormatList(format, args);
  va_end(args);
  return text;
}

// One conversion of a catalogue text (`directive`, from its "%" to its letter)
// with its argument: a string with the conversion's flags and width, an
// integer as long long whatever its width was.
static std::string FormatOne(std::string directive, const TextValue* arg) {
  // The directive must not be empty and must end in its conversion letter. FormatCatalogueText
  // sees to both, as it cuts from the "%" up to and including the letter it found.
  const char conversion = directive.back();
  // Takes the letter off, and the loop after it takes off the length letters, so that what is left
  // is "%" with flags, width and precision. "%lld" becomes "%ll" and then "%", while "%.2d"
  // becomes "%.2". The length is dropped because the number is passed as a long long further down,
  // whatever the catalogue text says.
  directive.pop_back();
  while (!directive.empty() && std::strchr("hlLqjzt", directive.back())) directive.pop_back();
  // The argument's own type counts as well as the letter: a text that meets a number conversion is
  // still formatted as a string, so a pointer is not read as an integer. The other way round, a
  // number that meets "%s" is written in decimal. A conversion without an argument gives an empty
  // text here. shownLines is asked first, since such a text has been escaped line by line already
  // and its line feeds are meant to stay.
  if (conversion == 's' || (arg && arg->isText)) {
    // A name or a text from a file is shown on one line with its controls
    // escaped: a line feed in it could forge a line of the program's own.
    std::string text = !arg              ? ""
                       : arg->shownLines ? arg->text
                       : arg->isText     ? ShownText(arg->text)
                                         : std::to_string(arg->number);
    // With no flags or width left there is nothing for printf to do, and the text is returned as
    // it is. Otherwise "%-20" becomes "%-20s" and printf pads the text. The width counts bytes and
    // not characters, so a name in Japanese gets fewer spaces than a Latin one of the same number
    // of characters.
    return directive == "%" ? text : FormatText((directive + "s").c_str(), text.c_str());
  }
  // Puts the "ll" back for the long long that is passed: "%.2" and 'd' give "%.2lld", which writes
  // 7 as "07". Without an argument a 0 is written, so the same conversion gives "00". The 0LL also
  // keeps both branches of the choice at the width that "ll" promises to printf.
  return FormatText((directive + "ll" + conversion).c_str(), arg ? arg->number : 0LL);
}

// Fills a catalogue text from values that carry their own type, so a text that does not fit its
// arguments cannot make printf read arguments that were not passed. Arguments beyond those the
// text uses are ignored, and conversions beyond the last argument give an empty text or 0. The
// conversions understood are d, i, o, u, x, X and s, with flags, width, precision, length letters
// and a place such as "%2$s".
std::string FormatCatalogueText(const char* format, const std::vector<TextValue>& args) {
  std::string text;
  // The place of the next conversion, counted from 0. It goes up with each conversion handled,
  // numbered ones included, while "%%" takes no argument and leaves it alone.
  size_t next = 0;
  // Steps through the format byte by byte. That is sound for Japanese in UTF-8, where the bytes of
  // a multi-byte character are all 0x80 or above and none can be mistaken for "%" or a conversion
  // letter.
  for (const char* p = format; *p; p++) {
    if (*p != '%') {
      text += *p;
      continue;
    }
    // This has to come before the search for a conversion letter. Otherwise "100%% done" would
    // take the second "%" for part of a conversion and run on to the "d" of "done".
    if (p[1] == '%') {
      text += '%';
      // Skips the second "%", and the loop's own step then goes on to the character after the
      // pair.
      p++;
      continue;
    }
    // Looks for the conversion letter from the character after the "%". The scan stops at the
    // first of d, i, o, u, x, X or s, so a catalogue text must keep to these: with another letter,
    // such as the "f" of "%f", it would run on into the words that follow. The test for the end of
    // the text comes first because strchr also finds the terminating zero.
    const char* end = p + 1;
    while (*end && !std::strchr("diouxXs", *end)) end++;
    // What was gathered before the unfinished conversion is returned, and the rest of the format
    // from its "%" on is left out.
    if (!*end) break;  // a text never ends inside a conversion
    // The end of the range is exclusive, so the one added brings the conversion letter in: for
    // "%.2d" the string holds all four characters. FormatOne depends on finding that letter last.
    std::string directive(p, end + 1);
    // The conversion's own place is the default, and a number before "$" replaces it below. The
    // counter moves on in either case, so in a text that mixed both kinds, a plain conversion
    // after "%2$s" would take the second argument and not the first. A text should therefore
    // number either all its conversions or none.
    size_t index = next++;
    // "%2$s": the argument by its place, as a language that orders words otherwise needs.
    size_t digits = directive.find_first_not_of("0123456789", 1);
    // Digits right after the "%" are an argument's place only when "$" follows them. In "%5d" the
    // first non-digit is the "d", so the 5 stays a width. In "%.2d" there is no digit at position
    // 1, so digits is 1 and the test fails at once.
    if (digits > 1 && digits < directive.size() && directive[digits] == '$') {
      // Places are written from 1 and the vector counts from 0, so "%2$s" gives index 1. A place
      // of 0 wraps round to the largest size_t, which the range test below treats as a missing
      // argument.
      index = size_t(std::stoul(directive.substr(1, digits - 1))) - 1;
      // Removes the place and its "$" together: digits is the position of the "$", which is also
      // the number of characters from position 1 up to and including it. For "%2$s" it is 2 and
      // "%s" remains, and for "%12$d" it is 3 and "%d" remains. FormatOne thus gets a directive
      // without a place, as it passes printf a single argument.
      directive.erase(1, digits);
    }
    // An index beyond the arguments becomes a null pointer, which FormatOne turns into an empty
    // text or 0. The result is appended to the output and not scanned again, so a "%" in a file
    // name stays an ordinary character.
    text += FormatOne(directive, index < args.size() ? &args[index] : nullptr);
    // Stands on the conversion letter, and the loop's step then moves to the first character after
    // the conversion.
    p = end;
  }
  return text;
}

// Puts an errno value into words. It takes the value as a parameter and does not read errno
// itself, so the caller must save errno right after the call that failed, before another library
// call changes it. ENOSPC with japanese false gives "No space left on the disk". A value outside
// the table, such as ENOENT, gets the C library's wording.
std::string SystemErrorText(int error, bool japanese) {
  static const struct {
    // The errno value this reason stands for. The search stops at the first row that matches, so a
    // second row for the same value would have no effect.
    int error;
    const char* japanese;
    const char* english;
  } kReasons[] = {
      {ENOSPC, "ディスクの空き容量がありません", "No space left on the disk"},
      {EDQUOT, "ディスク使用量の上限 (quota) に達しました", "The disk quota is used up"},
      {EFBIG, "ファイルがこのファイルシステムの上限を超えます",
       "The file exceeds what this file system holds"},
      {EIO, "ディスクの入出力エラーです", "Input/output error of the disk"},
      {EROFS, "読み取り専用のファイルシステムです", "The file system is read-only"},
      {EACCES, "アクセス権がありません", "Permission denied"},
      {EPERM, "この操作は許可されていません", "The operation is not permitted"},
      {EISDIR, "同じ名前のフォルダがあります", "A folder has that name"},
  };
  // The rows are compared one by one, so unlike the message table their order is free and a new
  // reason can be put in at any place.
  for (const auto& r : kReasons)
    if (r.error == error) return japanese ? r.japanese : r.english;
  // The C library's text follows the process's locale and not the japanese flag, so an error
  // without a row may come out in another language than the message round it. Returning a
  // std::string copies the text at once, which matters because strerror may reuse its buffer at
  // the next call.
  return strerror(error);
}

// Gives the cause of a damaged chunk in words. The English texts begin in lower case and have no
// full stop, so that they can stand inside a longer sentence, such as the brackets at the end of
// TrackDataBad's first line. The pointer leads to a string literal: it stays valid for the whole
// run and must not be freed.
const char* ChunkFaultText(ChunkFault fault, bool japanese) {
  struct Text {
    ChunkFault fault;
    const char* japanese;
    const char* english;
  };
  // The rows are searched by their fault, so they need not follow the enumerators. The exception
  // is the first row: it doubles as the answer for a fault without a row, and None must therefore
  // stay at the top.
  static const Text kTexts[] = {
      {ChunkFault::None, "原因不明", "cause unknown"},
      {ChunkFault::CutShort, "イメージファイルがチャンクの途中で終わっています",
       "the image file ends inside its chunk"},
      {ChunkFault::Short, "チャンクを展開しても必要なブロック数になりません",
       "its chunk decodes to fewer blocks than it holds"},
      {ChunkFault::Trailing, "チャンクのデータがヘッダの示す長さより前で終わっています",
       "its chunk's coded data ends before the length its header gives"},
      {ChunkFault::PastPayload, "チャンクのデータがヘッダの示す長さを越えて続いています",
       "its chunk's coded data runs past the length its header gives"},
      {ChunkFault::NoTerminator, "チャンクに終端がありません", "its chunk has no end mark"},
      {ChunkFault::BadReference, "チャンクが存在しないデータを参照しています",
       "its chunk refers to data that does not exist"},
      {ChunkFault::Overflow, "チャンクを展開すると 16 ブロックを越えます",
       "its chunk decodes to more than 16 blocks"},
      {ChunkFault::BadBlockType, "チャンクのブロックの種類が不正です", "its chunk's block type is not valid"},
      {ChunkFault::TooManyCodes, "チャンクの符号の数が多すぎます", "its chunk declares too many codes"},
      {ChunkFault::BadLengthCode, "チャンクの符号長の符号が不正です",
       "its chunk's code-length code is not valid"},
      {ChunkFault::BadRepeat, "チャンクの符号長の繰り返しが範囲を越えています",
       "its chunk repeats code lengths past their end"},
      {ChunkFault::BadLiteralCode, "チャンクのリテラル/長さの符号が不正です",
       "its chunk's literal/length code is not valid"},
      {ChunkFault::BadDistanceCode, "チャンクの距離の符号が不正です",
       "its chunk's distance code is not valid"},
      {ChunkFault::TablesTooLarge, "チャンクの符号表が大きすぎます", "its chunk's code tables are too large"},
      {ChunkFault::BadSymbol, "チャンクに意味のない符号があります", "its chunk holds a code without meaning"},
      {ChunkFault::WindowDamaged, "チャンクが壊れた前のチャンクのデータを参照しています",
       "its chunk refers to data of a damaged chunk before it"},
      {ChunkFault::Unplaced, "前の壊れたチャンクのためにチャンクの位置が分かりません",
       "a damaged chunk before it hides where its chunk lies"},
      {ChunkFault::BadLength, "チャンクのヘッダの長さの先に次のチャンクがありません",
       "the next chunk is not where its chunk's header says"},
  };
  for (const Text& t : kTexts)
    if (t.fault == fault) return japanese ? t.japanese : t.english;
  // Reached by a fault that has no row, for instance an enumerator added without its text. The
  // caller then gets "cause unknown" and not a null pointer, which would be dangerous to pass on
  // as a string.
  return japanese ? kTexts[0].japanese : kTexts[0].english;
}

// Makes one argument of several paths for texts that end in a list, such as FilesSkipped. The
// paths "a.wav" and "b.wav" become "a.wav", a line feed and "b.wav", which fill a single "%s". No
// paths give an empty text.
TextValue OneLineEach(const std::vector<std::string>& paths) {
  std::string lines;
  // The line feed goes before a path and not after it, so the list does not end in an empty line.
  // Each path is escaped before it is joined: a line feed inside a name is dealt with by
  // ShownText, and those left in the result are the separators put in here.
  for (const std::string& p : paths) lines += (lines.empty() ? "" : "\n") + ShownText(p);
  TextValue value(lines);
  // Tells FormatOne that the escaping is done. Without this mark it would put the whole list
  // through ShownText, and the separating line feeds would be escaped along with everything else,
  // leaving the list on one line.
  value.shownLines = true;
  return value;
}

// Dresses a finished text as a message window. The text is taken as it stands, so the caller
// formats it first, and in the same language as the japanese flag given here, since the flag
// chooses the title. The id is used for its kind and for two messages that depart from what their
// kind gives.
MessageRequest BuildMessage(MessageId id, bool japanese, const std::string& text) {
  const CatalogueEntry& e = CatalogueEntryOf(id);
  // Starts as an error with a single OK button and no title. The cases below change what differs,
  // so Error and Line set the title alone. A kind added without a case of its own would go out
  // with an empty title.
  MessageRequest r{"", text, MsgIcon::Error, MsgButtons::Ok};
  switch (e.kind) {
    case MessageKind::Error:
    // A Line is a text meant for output lines. If one is shown as a message after all, it gets the
    // look of an error.
    case MessageKind::Line:
      r.title = japanese ? "失敗" : "ERROR";
      if (id == MessageId::NotVziFile) r.title = "ERROR";  // the viewer's own title, in either language
      break;
    case MessageKind::Report:
      r.title = japanese ? "報告" : "REPORT";
      // A report tells of something and asks nothing, so it keeps the single OK button from the
      // start value and changes the icon.
      r.icon = MsgIcon::Information;
      // The one place where the icon depends on the language: in English a missing data track
      // shows the error icon under the title REPORT, while in Japanese it keeps the information
      // icon. The test must come after the line that sets the information icon, or it would be
      // overwritten.
      if (id == MessageId::NoDataTrack && !japanese) r.icon = MsgIcon::Error;
      break;
    case MessageKind::Warning:
      r.title = japanese ? "警告" : "WARNING";
      r.icon = MsgIcon::Warning;
      // A warning can be declined. RawTrack, for example, ends by asking whether to go on with the
      // conversion, so the window needs a Cancel button beside OK.
      r.buttons = MsgButtons::OkCancel;
      break;
    case MessageKind::Question:
      r.title = japanese ? "問い合わせ" : "QUERY";
      r.icon = MsgIcon::Question;
      // The texts of this kind, such as Overwrite and StopConversion, ask for a decision. With the
      // OK button alone the user could not say no, so a new message that needs an answer must be
      // entered as a Question or a Warning and not as a Report.
      r.buttons = MsgButtons::OkCancel;
      break;
  }
  return r;
}
