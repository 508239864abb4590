// Saves what the X display shows, window manager frames included, as a PNG:
//   kavelin_grab_screen FILE.png [X,Y,W,H]
// With a rectangle (X,Y,W,H) only that part is kept.
#include <cstdio>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kavelin_grab_screen FILE.png [X,Y,W,H]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    QPixmap shot = screen->grabWindow(0);
    if (argc > 2) {
        const QStringList r = QString::fromLocal8Bit(argv[2]).split(QLatin1Char(','));
        if (r.size() == 4)
            shot = shot.copy(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
    }
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
