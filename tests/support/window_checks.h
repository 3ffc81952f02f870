// Checks of a window's look that a person would see as a fault: a caption cut
// off by its control, a row of a group box on the box's frame or title.
// Window tests only (Qt).
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <string>
#include <vector>

// One line per fault among the controls of `window` that are shown (the
// current page of a tab control); empty when everything fits.
inline std::vector<std::string> LayoutFaults(QWidget* window) {
  std::vector<std::string> faults;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    QString text;
    int needed = 0;
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      text = b->text();
      needed = text.isEmpty() ? 0 : b->fontMetrics().horizontalAdvance(text) + 6;
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      text = static_cast<QAbstractButton*>(w)->text();
      needed = w->sizeHint().width();
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      text = l->text();
      needed = text.isEmpty() ? 0 : l->wordWrap() ? l->minimumSizeHint().width() : l->sizeHint().width();
    }
    if (needed > w->width())
      faults.push_back("cut: \"" + text.toStdString() + "\" needs " + std::to_string(needed) + ", has " +
                       std::to_string(w->width()));
    if (auto* box = qobject_cast<QGroupBox*>(w->parentWidget());
        box && !box->contentsRect().contains(w->geometry()))
      faults.push_back("on the frame of \"" + box->title().toStdString() + "\": \"" + text.toStdString() +
                       "\"");
  }
  return faults;
}

// The user's language for the windows made while it lives.
class LanguageScope {
 public:
  explicit LanguageScope(const char* locale) {
    const char* old = getenv("LC_ALL");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("LC_ALL", locale, 1);
  }
  ~LanguageScope() {
    if (had_)
      setenv("LC_ALL", old_.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;

 private:
  bool had_;
  std::string old_;
};

constexpr const char* kBothLanguages[] = {"C", "ja_JP.UTF-8"};
