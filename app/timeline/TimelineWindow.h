// "Průběh": the last seconds to the last hour of one module's inputs,
// outputs, potentiometers, regulators and drop-outs, and of the bus rates.
// A window of its own; it paints only while shown, the recorder behind it
// records all the time.
#pragma once

#include "driver/zksmodulekinds.h"
#include "session/Session.h"
#include "session/TimelineRecorder.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
class QScrollArea;
class QScrollBar;
class QToolButton;
class TimelineCanvas;

class TimelineWindow : public QWidget {
    Q_OBJECT

public:
    // A view of the session's timeline, which outlives it.
    TimelineWindow(QWidget *parent, zks::Session &session);
    ~TimelineWindow() override;

    TimelineCanvas *canvas() const { return canvas_; }
    QComboBox *cbModule = nullptr;
    QToolButton *btnSpan10s = nullptr;
    QToolButton *btnSpan1min = nullptr;
    QToolButton *btnSpan10min = nullptr;
    QToolButton *btnZoomIn = nullptr;
    QToolButton *btnZoomOut = nullptr;
    QToolButton *btnPause = nullptr;
    QToolButton *btnExportPng = nullptr;
    QToolButton *btnExportCsv = nullptr;
    QToolButton *btnExportVcd = nullptr;
    QScrollBar *sbTime = nullptr;
    QLabel *lblHover = nullptr;
    QLabel *lblResolution = nullptr;

    // Spans of the span buttons.
    static constexpr int64_t Span10s = 10000000, Span1min = 60000000, Span10min = 600000000;
    static constexpr int64_t MinSpan = 1000000, MaxSpan = int64_t(2) * 3600 * 1000000;
    // Live, the view moves on at most once in this much bus time: at a
    // 50 ms scan every tenth one, with room for the scan's jitter. Each
    // frame costs a round trip to the display and its strip; twice a second
    // still shows a change half a second after the scan that read it.
    static constexpr int64_t LiveFrameUs = 475000;
    // Its scroll bar follows at most once in this many milliseconds.
    static constexpr int LiveScrollBarMs = 5000;

    void showModule(uint8_t module);
    void setSpan(int64_t spanUs);
    // Paused: the view stays where it is while history goes on recording.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    // Shows the span ending at endUs (and pauses, unless it is the newest).
    void setView(int64_t endUs, int64_t spanUs);
    // Redraws from the model now.
    void refresh();

    // A live redraw is waiting for its moment (never while hidden, never
    // before the view can move on).
    bool redrawPending() const { return liveTimer_.isActive(); }

    // Export of what is visible; a failure is shown in a message box.
    bool exportPng(const QString &path);
    bool exportCsv(const QString &path);
    bool exportVcd(const QString &path);

Q_SIGNALS:
    // The user clicked a change of the module shown: its time stamp, µs since Open.
    void momentClicked(qint64 usSinceOpen, int module = -1);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void onSampled();
    void refillModules();
    // whenSeen: only if the bar would look different.
    void updateScrollBar(bool whenSeen = false);
    void updateSpanButtons();
    bool drawing() const;
    // The module and the date, in the window's language.
    QString suggestedName() const;
    void askExportPng();
    void askExportCsv();
    void askExportVcd();

    REVUvev *component_;
    zks::TimelineRecorder *recorder_;
    const zks::TimelineModel &model_;
    TimelineCanvas *canvas_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QLabel *lblModule_ = nullptr;
    int shownInterval_ = -1;
    QTimer liveTimer_;
    QElapsedTimer scrollBarAge_;
    int64_t spanUs_ = Span10s;
    int64_t endUs_ = 0;
    bool paused_ = false;
    std::array<uint8_t, zks::proto::LastModule + 1> listed_{};
    uint8_t wanted_ = 0; // the module asked for, shown once the history has it
};
