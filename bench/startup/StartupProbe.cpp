// Loaded by a measured program through QT_QPA_GENERIC_PLUGINS: at the first paint in a dialog it
// writes one line to the descriptor named by QV_PROBE_FD and ends the program at once, so the
// time measured is from the program's start to its dialog on the screen.
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QObject>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

namespace {

class ProbeFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The first paint inside a dialog window (a dialog covered by its panels gets none).
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window()->inherits("QDialog")) {
            const int fd = std::atoi(qgetenv("QV_PROBE_FD").constData());
            static const char shown[] = "shown\n";
            if (fd > 2 && write(fd, shown, sizeof shown - 1) < 0)
                _exit(3);
            _exit(0);
        }
        return false;
    }
};

} // namespace

class StartupProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")
public:
    QObject* create(const QString&, const QString&) override
    {
        auto* filter = new ProbeFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
        return filter;
    }
};

#include "StartupProbe.moc"
