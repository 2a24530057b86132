// Draws the program's artwork: window icon, tool bar images and the Info
// picture. Build and run (writes into the current folder):
//   g++ -std=c++20 -fPIC make_art.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_art
//   QT_QPA_PLATFORM=offscreen /tmp/make_art
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// The pixels of a new QImage are uninitialised, so the fill is needed for a clean transparent
// background.
QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Reports each file on stdout and returns the outcome, so that main can go on after a failure. A
// quality of -1 leaves the choice to Qt's image writer.
bool save(const QImage &img, const char *name, const char *format, int quality = -1)
{
    const bool ok = img.save(QString::fromLatin1(name), format, quality);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", name);
    return ok;
}

// A short piece of track seen from above: two rails over sleepers.
void drawTrack(QPainter &p, QRectF r, QColor rail, QColor sleeper)
{
    const int sleepers = 5;
    // Each sleeper gets a fifth of the width and fills 45% of it after a 20% gap. In the icon, 48
    // wide, the step is 9.6, the gap 1.92 and the sleeper 4.32.
    const qreal step = r.width() / sleepers;
    // Pen and brush are not restored, so a caller must set its own before it draws on.
    p.setPen(Qt::NoPen);
    p.setBrush(sleeper);
    for (int i = 0; i < sleepers; ++i)
        p.drawRect(QRectF(r.left() + i * step + step * 0.2, r.top(), step * 0.45, r.height()));
    // The rails come after the sleepers to lie on top of them.
    p.setBrush(rail);
    // Both rails sit 20% in from their edge. For the icon's track, 18 high from y 36, they are
    // 2.52 thick and start at y 39.6 and 47.88.
    const qreal h = r.height() * 0.14;
    p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.2, r.width(), h));
    p.drawRect(QRectF(r.left(), r.bottom() - r.height() * 0.2 - h, r.width(), h));
}

QImage icon()
{
    QImage img = canvas(64, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(18, 40, 90));
    p.setPen(QPen(QColor(10, 25, 60), 2));
    p.setBrush(g);
    // The two pixel pen reaches one pixel past the rectangle, from 1 to 63, and so stays inside
    // the 64 pixel canvas.
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    drawTrack(p, QRectF(8, 36, 48, 18), QColor(220, 220, 230), QColor(140, 90, 50));
    // Bus lamp: the indicator colours of the program.
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(255, 0, 0));
    p.drawEllipse(QRectF(10, 10, 18, 18));
    p.setBrush(QColor(0, 255, 0));
    p.drawEllipse(QRectF(36, 10, 18, 18));
    return img;
}

// A socket outline that the open/close images share.
void drawSocket(QPainter &p)
{
    // The body spans x 12 to 22 and leaves the left half of the 24 pixel image to the arrow or the
    // cross.
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(200, 200, 205));
    p.drawRoundedRect(QRectF(12, 5, 10, 14), 2, 2);
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(15, 8, 4, 2));
    p.drawRect(QRectF(15, 14, 4, 2));
}

QImage openImage()
{
    QImage img = canvas(24, 24);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawSocket(p);
    // Green arrow into the socket.
    QPainterPath arrow;
    // The outline is symmetric about y 12, the middle of the socket, and its tip at x 12 touches
    // the socket's left edge.
    arrow.moveTo(1, 9.5);
    arrow.lineTo(6, 9.5);
    arrow.lineTo(6, 5.5);
    arrow.lineTo(12, 12);
    arrow.lineTo(6, 18.5);
    arrow.lineTo(6, 14.5);
    arrow.lineTo(1, 14.5);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0, 90, 0), 1));
    p.setBrush(QColor(40, 190, 40));
    p.drawPath(arrow);
    return img;
}

QImage closeImage()
{
    QImage img = canvas(24, 24);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawSocket(p);
    // Set after drawSocket, which leaves its own pen behind. The round caps soften the ends of the
    // thick strokes.
    p.setPen(QPen(QColor(200, 20, 20), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 7), QPointF(10, 17));
    p.drawLine(QPointF(10, 7), QPointF(2, 17));
    return img;
}

QImage runImage()
{
    QImage img = canvas(24, 24);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    // The corners at y 3 and 21 put the tip at y 12, half the image height.
    tri.moveTo(6, 3);
    tri.lineTo(21, 12);
    tri.lineTo(6, 21);
    tri.closeSubpath();
    p.setPen(QPen(QColor(0, 90, 0), 1.5));
    p.setBrush(QColor(40, 190, 40));
    p.drawPath(tri);
    return img;
}

QImage stopImage()
{
    QImage img = canvas(24, 24);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 0, 0), 1.5));
    p.setBrush(QColor(220, 30, 30));
    // A 16 pixel square with a margin of 4 on every side.
    p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
    return img;
}

// Info page: a little layout in the evening, a locomotive on the track.
QImage infoPicture()
{
    // No alpha channel here, as the picture is saved as JPEG, which has none. The sky fills the
    // whole rectangle, so no pixel stays uninitialised.
    QImage img(249, 169, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Below y 110 the gradient goes on in its last colour; hills and meadow cover that part later.
    QLinearGradient sky(0, 0, 0, 110);
    sky.setColorAt(0, QColor(40, 70, 140));
    sky.setColorAt(1, QColor(240, 170, 90));
    p.fillRect(img.rect(), sky);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 95, 50));
    QPainterPath hills;
    hills.moveTo(0, 110);
    hills.cubicTo(50, 70, 90, 95, 130, 85);
    hills.cubicTo(170, 75, 210, 60, 249, 90);
    // Runs down to the bottom corners so that the closed shape fills everything under the skyline.
    hills.lineTo(249, 169);
    hills.lineTo(0, 169);
    hills.closeSubpath();
    p.drawPath(hills);
    p.fillRect(QRectF(0, 118, 249, 51), QColor(90, 130, 60));

    // Track bed and track.
    p.fillRect(QRectF(0, 128, 249, 22), QColor(120, 110, 100));
    // Starts 6 pixels left of the picture and ends 7 past its right edge, so the rails run out of
    // view on both sides.
    drawTrack(p, QRectF(-6, 130, 262, 18), QColor(200, 200, 210), QColor(80, 55, 35));

    // Locomotive.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(180, 30, 30));
    p.drawRect(QRectF(70, 98, 90, 26));          // body
    p.setBrush(QColor(60, 60, 70));
    p.drawRect(QRectF(140, 84, 24, 40));         // cab
    p.setBrush(QColor(250, 230, 140));
    p.drawRect(QRectF(145, 89, 14, 10));         // cab window
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(84, 86, 10, 12));          // chimney
    // x is the wheel's centre. The wheels overlap the body, which ends at y 124, and reach down to
    // y 134, just onto the upper rail that starts at 133.6.
    for (qreal x : {82.0, 104.0, 126.0, 150.0})
        p.drawEllipse(QRectF(x - 8, 118, 16, 16));
    p.setBrush(QColor(255, 250, 200));
    p.drawEllipse(QRectF(64, 104, 8, 8));        // lamp

    // Signal post with the program's state colours.
    p.setBrush(QColor(30, 30, 30));
    // The post ends at y 128, where the track bed begins, and the signal head is drawn over its
    // top.
    p.drawRect(QRectF(206, 70, 4, 58));
    p.drawRoundedRect(QRectF(200, 52, 16, 30), 4, 4);
    p.setBrush(QColor(255, 0, 0));
    p.drawEllipse(QRectF(203, 55, 10, 10));
    p.setBrush(QColor(0, 255, 0));
    p.drawEllipse(QRectF(203, 68, 10, 10));

    QFont f;
    f.setBold(true);
    // Sizes are in pixels, so the text fits its rectangle whatever the screen's resolution
    // setting.
    f.setPixelSize(20);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(0, 10, 249, 30), Qt::AlignCenter, QStringLiteral("ZKS-USB v3"));
    f.setPixelSize(11);
    f.setBold(false);
    // The painter holds its own copy of the font, so the changed one has to be set again.
    p.setFont(f);
    p.drawText(QRectF(0, 36, 249, 16), Qt::AlignCenter, QStringLiteral("test program"));
    return img;
}

} // namespace

int main(int argc, char *argv[])
{
    // Text drawing needs Qt's font system, which exists only once the application object does.
    QGuiApplication app(argc, argv);
    bool ok = true;
    // The &= does not short-circuit: every image is tried even after one has failed, and the exit
    // code tells of any failure.
    ok &= save(icon(), "icon.png", "PNG");
    ok &= save(openImage(), "open.png", "PNG");
    ok &= save(closeImage(), "close.png", "PNG");
    ok &= save(runImage(), "run.png", "PNG");
    ok &= save(stopImage(), "stop.png", "PNG");
    ok &= save(infoPicture(), "info.jpg", "JPEG", 90);
    return ok ? 0 : 1;
}
