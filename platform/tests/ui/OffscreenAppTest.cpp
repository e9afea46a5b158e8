// The widget tests' application: a Qt warning or critical message of ours fails the running test;
// the offscreen platform's own notices do not.
#include "platform/tests/ui/CanvasTestApp.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QPen>

namespace {

TEST(OffscreenApp, QtWarningsAndCriticalMessagesFailTheTest)
{
    qv::canvastest::ensureApp();
    EXPECT_NONFATAL_FAILURE(qWarning("grid %s handler failed", "OnDrawCell"),
                            "Qt warning: grid OnDrawCell handler failed");
    EXPECT_NONFATAL_FAILURE(qCritical("socket lost"), "Qt critical message: socket lost");
    EXPECT_NONFATAL_FAILURE(QPen().setWidth(1 << 16), "QPen::setWidth");
}

TEST(OffscreenApp, PlatformNoticesAndDebugOutputPass)
{
    qv::canvastest::ensureApp();
    qWarning("This plugin does not support raise()");
    qWarning("This plugin does not support propagateSizeHints()");
    qDebug("a trace line");
    qInfo("an information line");
}

} // namespace
