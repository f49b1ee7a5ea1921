// A Qt 5 player: the viewer inside a QWidget, a play button and a seek slider.
//   c++ -std=c++17 -fPIC viewer-qt.cpp -o viewer-qt $(pkg-config --cflags --libs Qt5Widgets zorbelviewer)
//   ./viewer-qt FILE
// The viewer runs on a thread of its own; its wake-up callback queues the reading of its events
// into Qt's event loop (a queued call may be made from any thread).
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include <zorbel_viewer.h>

class Player : public QWidget {
public:
    explicit Player(const char* path) : m_path(path) {
        setWindowTitle("Zorbel Qt example");
        resize(480, 360);
        // The viewer's place: a widget with an X window of its own.
        m_area.setAttribute(Qt::WA_NativeWindow);
        m_area.setMinimumSize(160, 120);
        m_slider.setOrientation(Qt::Horizontal);
        auto* bar = new QHBoxLayout;
        bar->addWidget(&m_play);
        bar->addWidget(&m_slider, 1);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(&m_area, 1);
        box->addLayout(bar);
        connect(&m_play, &QPushButton::clicked, this, [this] {
            int playing = 0;
            zorbel_viewer_is_playing(m_viewer, &playing);
            playing ? zorbel_viewer_pause(m_viewer) : zorbel_viewer_play(m_viewer);
        });
        connect(&m_slider, &QSlider::sliderMoved, this,
                [this](int tenths) { zorbel_viewer_seek(m_viewer, static_cast<int64_t>(tenths) * 1000000); });
    }
    ~Player() override { Close(); }

    bool Start() {
        const unsigned long xid = static_cast<unsigned long>(m_area.winId());
        int rc = zorbel_viewer_create(xid, &m_viewer);
        if (rc != ZORBEL_OK) {
            std::fprintf(stderr, "no viewer: %s\n", zorbel_error_string(rc));
            return false;
        }
        zorbel_viewer_set_wakeup_callback(m_viewer, [](void* self) {
            QMetaObject::invokeMethod(static_cast<Player*>(self), [p = static_cast<Player*>(self)] { p->Drain(); },
                                      Qt::QueuedConnection);
        }, this);
        unsigned long own = 0;
        zorbel_viewer_get_native_window(m_viewer, &own);
        std::printf("host-window 0x%lx\nviewer-window 0x%lx\n", static_cast<unsigned long>(winId()), own);
        std::fflush(stdout);
        if ((rc = zorbel_viewer_open(m_viewer, m_path, ZORBEL_TYPE_FROM_FILE)) != ZORBEL_OK) {
            std::fprintf(stderr, "cannot open %s: %s\n", m_path, zorbel_error_string(rc));
            return true;
        }
        zorbel_viewer_play(m_viewer);
        return true;
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        Close();  // before the widget's X window goes
        QWidget::closeEvent(event);
    }

private:
    void Close() {
        if (m_viewer) zorbel_viewer_destroy(m_viewer);
        m_viewer = nullptr;
    }
    void Drain() {
        zorbel_event ev;
        while (m_viewer && zorbel_viewer_wait_event(m_viewer, 0, &ev) == ZORBEL_OK && ev.id != ZORBEL_EVENT_NONE) {
            switch (ev.id) {
            case ZORBEL_EVENT_OPENED:
            case ZORBEL_EVENT_LENGTH_CHANGED: m_slider.setRange(0, static_cast<int>(ev.length / 1000000)); break;
            case ZORBEL_EVENT_POSITION:
                if (!m_slider.isSliderDown()) m_slider.setValue(static_cast<int>(ev.position / 1000000));
                break;
            case ZORBEL_EVENT_PLAY: m_play.setText("Pause"); break;
            case ZORBEL_EVENT_PAUSE:
            case ZORBEL_EVENT_STOP:
            case ZORBEL_EVENT_END: m_play.setText("Play"); break;
            case ZORBEL_EVENT_MOUSE:
                if (ev.action != ZORBEL_MOUSE_MOVE)
                    std::printf("event mouse %s %d %d %d\n", ev.action == ZORBEL_MOUSE_DOWN ? "down" : "up", ev.button,
                                ev.x, ev.y);
                break;
            default: break;
            }
        }
        std::fflush(stdout);
    }

    const char* m_path;
    zorbel_viewer* m_viewer = nullptr;
    QWidget m_area;
    QPushButton m_play{"Play"};
    QSlider m_slider;
};

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");  // the viewer draws into an X window
    QApplication app(argc, argv);
    Player player(argv[1]);
    player.show();
    QApplication::sync();  // the X server has the widget's window before the viewer looks
    if (!player.Start()) return 1;
    return app.exec();
}
