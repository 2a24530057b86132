// The painted part of the "Průběh" window: a time axis and one lane per
// signal of the chosen module, then the bus rate lines. One render() serves
// the screen, the PNG export and the tests.
#pragma once

#include "session/TimelineModel.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPalette>
#include <QRegion>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class TimelineCanvas : public QWidget {
    Q_OBJECT

public:
    enum class LaneKind { Digital, Step, Overload, Rate };
    struct Lane {
        LaneKind kind;
        zks::TimelineSignal signal;
        int channel;
        QString label;
        int top;     // y of the lane's top edge
        int height;
    };

    // Colours of a high band and of the background under a palette (by
    // default the application's), for the pixel checks.
    static QColor highFill(const QPalette &palette = QPalette());
    static QColor laneBackground(int index, const QPalette &palette = QPalette());

    static constexpr int LabelWidth = 112;
    static constexpr int AxisHeight = 22;

    TimelineCanvas(const zks::TimelineModel &model, QWidget *parent = nullptr);

    // The module whose lanes are shown; the lanes follow its type in the model.
    void setModule(uint8_t module);
    uint8_t module() const { return module_; }
    // The shown span ends at endUs and lasts spanUs.
    void setView(int64_t endUs, int64_t spanUs);
    int64_t endUs() const { return endUs_; }
    int64_t spanUs() const { return spanUs_; }
    // Rebuilds the lanes when the module's type became known or changed.
    void refreshLanes();
    // Lane labels in the current language.
    void retranslate();
    const std::vector<Lane> &lanes() const { return lanes_; }

    // Live: moves the view on to endUs, shifting what is drawn already and
    // drawing only the new strip when it can.
    void advanceTo(int64_t endUs);

    // Paints into a target of the given size (no hover line); clip limits
    // the work to a part of it, each of its rectangles drawn on its own.
    void render(QPainter &p, QSize size, const QRegion &clip = QRegion()) const;
    QImage renderImage() const;

    // Geometry of the plot area for a width.
    static int plotLeft() { return LabelWidth; }
    // The time one pixel of the plot shows, rounded up.
    int64_t pixelUs() const;
    double xOf(int64_t us, int width) const;
    int64_t usAt(double x, int width) const;
    const Lane *laneAt(int y) const;

    // "1:02.450": time since Open as shown on the axis and in the hover text.
    static QString formatTime(int64_t us, bool withMs = true);
    // What the pointer is over: time and the lane's value there.
    QString describe(QPoint pos) const;
    // For assistive tools: "Průběh modulu 5", and the time at the end of the
    // view with every lane's value then.
    QString accessibleTitle() const;
    QString summary() const;
    // The change of the lane under pos nearest to it within a few pixels.
    bool changeNear(QPoint pos, int64_t &us) const;
    // A moment to mark with a dashed line (INT64_MIN: none).
    void setMarkedMoment(int64_t us);

Q_SIGNALS:
    void hovered(const QString &text);
    void changeClicked(qint64 usSinceOpen);
    // The user dragged, scrolled or zoomed: the view he asks for.
    void viewRequested(qint64 endUs, qint64 spanUs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Colours {
        QColor base, alternate, text, dimText, grid, separator, unknown, hover;
        QColor high, busy, highEdge, lowLine, stepLine, dirFill, dropout, mark, rateOut, rateIn, cmd;
    };
    static Colours colours(const QPalette &palette);

    void renderPart(QPainter &p, int width, int height, const QRect &clip) const;
    void paintAxis(QPainter &p, int width, int height, const QRect &clip) const;
    // Time between two ticks of the axis for a plot this wide.
    int64_t tickStep(double plotWidth) const;
    // The columns of the hover line at x, to be painted again.
    void updateHoverColumn(int x);
    // Says again what the pointer is over, after the view moved under it.
    void redescribeHover();
    void paintDigital(QPainter &p, const Lane &lane, int width) const;
    void paintStep(QPainter &p, const Lane &lane, int width) const;
    void paintRate(QPainter &p, const Lane &lane, int width) const;
    void paintDropouts(QPainter &p, int width, int top, int bottom) const;
    void paintUnknown(QPainter &p, int width, int top, int bottom) const;
    QRect scrolledRect() const;
    QString valueText(const Lane &lane, int64_t us) const;
    // The rate lane's scale: the peak in the span ending at endUs, rounded up.
    uint16_t ratePeak(zks::TimelineSignal signal, int64_t endUs) const;

    const zks::TimelineModel &model_;
    uint8_t module_ = 0;
    uint8_t lanesType_ = 0xFF;
    int64_t endUs_ = 0;
    int64_t spanUs_ = 10000000;
    std::vector<Lane> lanes_;
    // Set by render() for the paint helpers: the times the clip covers.
    mutable int64_t drawFrom_ = 0, drawTo_ = 0;
    mutable uint16_t ratePeak_[2] = {1, 1};
    mutable Colours c_;  // of the palette, taken by render()
    mutable int64_t ratesDrawn_ = INT64_MIN;
    // Tick labels shaped for the font they were drawn in, by time and format.
    mutable QHash<int64_t, QStaticText> labels_;
    mutable QFont labelsFont_;
    int modulesBottom_ = AxisHeight;
    int hoverX_ = -1;
    QPoint hoverPos_;   // where the pointer is while hoverX_ >= 0
    int64_t marked_ = INT64_MIN;
    QPoint pressPos_;
    int64_t pressEnd_ = 0;
    bool dragging_ = false;
    bool pressed_ = false;
};
