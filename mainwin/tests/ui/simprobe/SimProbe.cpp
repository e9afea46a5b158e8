// Loaded into the real QVSmlton through QT_QPA_GENERIC_PLUGINS by the main program's test: acts as
// the user inside it, with real input events. A message box that comes up is noted and closed with
// a click on its close mark; once the window is up and free, a click on the first ranking kind;
// when the ranking shows its count, the count is noted. Notes are lines appended to the file named
// by QV_SIM_PROBE_REPORT.
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

void note(const QString& line)
{
    QFile f(qEnvironmentVariable("QV_SIM_PROBE_REPORT"));
    if (f.open(QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

template <class T = QWidget>
T* visibleChild(QWidget* top, const QString& name)
{
    T* w = top->findChild<T*>(name);
    return w && w->isVisible() ? w : nullptr;
}

class Probe : public QObject {
public:
    explicit Probe(QObject* parent) : QObject(parent)
    {
        auto* t = new QTimer(this);
        connect(t, &QTimer::timeout, this, &Probe::step);
        t->start(100);
    }

private:
    void step()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top->objectName() != QLatin1String("InfoForm"))
                continue;
            const auto* title = top->findChild<QLabel*>(QStringLiteral("TitleLabel"));
            const auto* line = top->findChild<QLabel*>(QStringLiteral("Label1"));
            note(QStringLiteral("box %1 / %2").arg(title ? title->text() : QString(), line ? line->text() : QString()));
            if (QWidget* mark = visibleChild(top, QStringLiteral("CloseMark")))
                QTest::mouseClick(mark, Qt::LeftButton, {}, mark->rect().center());
            return;
        }
        if (QApplication::activeModalWidget() || done_)
            return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || !top->inherits("qv::sim::TQVMainFrame"))
                continue;
            if (!clicked_) {
                if (QWidget* kind = visibleChild(top, QStringLiteral("JobLabel01"))) {
                    clicked_ = true;
                    QTest::mouseClick(kind, Qt::LeftButton, {}, kind->rect().center());
                }
                return;
            }
            auto* count = visibleChild<QLabel>(top, QStringLiteral("SMRcountLbl"));
            if (count && count->text().endsWith(QStringLiteral("件"))) {
                done_ = true;
                note(QStringLiteral("ranking %1").arg(count->text()));
            }
        }
    }

    bool clicked_ = false;
    bool done_ = false;
};

} // namespace

class SimProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "simprobe.json")
public:
    QObject* create(const QString&, const QString&) override { return new Probe(QCoreApplication::instance()); }
};

#include "SimProbe.moc"
