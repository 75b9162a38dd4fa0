// Makes the application icon of the desktop entry, in the sizes of the
// hicolor icon theme, from the window's own 32 x 32 icon file:
//
//   make_app_icons <icon.ico> <out-folder> <name> <size>...
//
// writes <out-folder>/<size>x<size>/apps/<name>.png for each size. Sizes that
// are whole multiples of 32 repeat each pixel (the icon stays as crisp as the
// 16-colour original); the smaller sizes are averaged down.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: make_app_icons <icon.ico> <out-folder> <name> <size>...\n");
    return 2;
  }
  QCoreApplication application(argc, argv);
  const QString input = QString::fromLocal8Bit(argv[1]);
  const QString folder = QString::fromLocal8Bit(argv[2]);
  const QString name = QString::fromLocal8Bit(argv[3]);

  QImageReader reader(input, "ico");
  const QImage icon = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (icon.isNull() || icon.width() != 32 || icon.height() != 32) {
    std::fprintf(stderr, "make_app_icons: %s: not a 32 x 32 icon (%s)\n", argv[1],
                 qPrintable(reader.errorString()));
    return 1;
  }
  for (int i = 4; i < argc; ++i) {
    bool ok = false;
    const int size = QString::fromLatin1(argv[i]).toInt(&ok);
    if (!ok || size < 1 || size > 1024) {
      std::fprintf(stderr, "make_app_icons: bad size %s\n", argv[i]);
      return 2;
    }
    const Qt::TransformationMode mode =
        size % icon.width() == 0 ? Qt::FastTransformation : Qt::SmoothTransformation;
    const QImage scaled =
        icon.scaled(size, size, Qt::IgnoreAspectRatio, mode).convertToFormat(QImage::Format_ARGB32);
    const QString sub = QStringLiteral("%1x%1/apps").arg(size);
    const QString path = folder + QLatin1Char('/') + sub + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QDir(folder).mkpath(sub) || !scaled.save(path, "PNG")) {
      std::fprintf(stderr, "make_app_icons: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
