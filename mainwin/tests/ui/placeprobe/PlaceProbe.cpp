// Loaded into a real companion through QT_QPA_GENERIC_PLUGINS by the placement test: notes each of
// the program's windows once it is shown and settled (the program no longer fits it to the window
// manager's frame), as "<class> <window id>" lines appended to the file named by
// QV_PLACE_PROBE_REPORT. With QV_PLACE_PROBE_OPEN naming a control, the control is clicked once, as
// a user does, when the window holding it has been noted and no box is open.
#include "core/ui/DesktopSetup.h"

#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

void note(const QString& line)
{
    QFile f(qEnvironmentVariable("QV_PLACE_PROBE_REPORT"));
    if (f.open(QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

class Probe : public QObject {
public:
    explicit Probe(QObject* parent) : QObject(parent), open_(qEnvironmentVariable("QV_PLACE_PROBE_OPEN"))
    {
        auto* t = new QTimer(this);
        connect(t, &QTimer::timeout, this, &Probe::step);
        t->start(50);
    }

private:
    void step()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = top->windowType();
            if (std::find(noted_.begin(), noted_.end(), top) != noted_.end() || !top->isVisible() ||
                type == Qt::Popup || type == Qt::ToolTip || !top->windowHandle() || !top->windowHandle()->isExposed() ||
                qv::WindowSettling(top))
                continue;
            noted_.append(top);
            note(QStringLiteral("%1 %2").arg(QLatin1String(top->metaObject()->className())).arg(top->winId()));
        }
        if (open_.isEmpty() || QApplication::activeModalWidget())
            return;
        for (QWidget* top : noted_) {
            auto* control = top ? top->findChild<QWidget*>(open_) : nullptr;
            if (!control || !control->isVisible())
                continue;
            open_.clear();
            // Clicked apart from this timer: the click may open a modal box, whose loop must run
            // the timer (a timer is not run again from within its own handler).
            QTimer::singleShot(0, control,
                               [control] { QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center()); });
            return;
        }
    }

    QList<QPointer<QWidget>> noted_;
    QString open_;
};

} // namespace

class PlaceProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "placeprobe.json")
public:
    QObject* create(const QString&, const QString&) override { return new Probe(QCoreApplication::instance()); }
};

#include "PlaceProbe.moc"
