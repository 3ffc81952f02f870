/*
 * Gives the desktop the program's icon and desktop entry name, and loads Qt's own texts for
 * Japanese. The icon is sought in the desktop's theme first, with pixmaps painted here as the
 * fallback. Painting them needs the application object, so it must exist before the icon is asked
 * for.
 */
#include "application_look.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QTranslator>

bool LoadQtTranslations(bool japanese) {
  if (!japanese) return false;
  // qt_ja covers qtbase; kept for the application's lifetime.
  auto* translator = new QTranslator(qApp);
  if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Otherwise qApp would own an empty translator until exit.
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

namespace {

// The disc of app/share/vziutil.svg, for systems where the icon is not
// installed or no SVG reader is at hand.
QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes below are laid out on a 64 by 64 grid; at size 16 the factor is 0.25, so the
  // outline 3 wide becomes 0.75 pixel.
  p.scale(size / 64.0, size / 64.0);
  p.setPen(QPen(QColor(0x3c, 0x46, 0x78), 3));
  p.setBrush(QColor(0xc8, 0xd2, 0xe6));
  p.drawEllipse(QPointF(32, 32), 29, 29);
  p.setPen(QPen(QColor(0x3c, 0x46, 0x78), 2));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(32, 32), 7, 7);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x3c, 0x46, 0x78));
  p.drawText(QRectF(0, 43, 64, 16), Qt::AlignCenter, QStringLiteral("VZI"));
  return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon drawn;
  for (int size : {16, 24, 32, 48, 64}) drawn.addPixmap(DrawIcon(size));
  return QIcon::fromTheme(QString::fromLatin1(kIconName), drawn);
}

void SetDesktopIdentity() {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kIconName));
  QApplication::setWindowIcon(ProgramIcon());
}
