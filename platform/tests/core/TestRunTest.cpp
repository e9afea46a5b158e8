// The test main's run of a program's cases: a process that ends before its run has finished fails,
// naming the case that ended it; every skipped case is listed with its reason.
#include "TestApp.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace qv;

namespace {

struct PlantedRun {
    int status = -1; // -1: no normal end
    QByteArray output;
};

// This program with the planted cases <filter>, as ctest starts an entry, <variable> set to <value>.
PlantedRun runPlanted(const QString& filter, const QString& variable, const QString& value)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variable, value);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter});
    PlantedRun run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    } else if (p.exitStatus() == QProcess::NormalExit) {
        run.status = p.exitCode();
    }
    run.output = p.readAll();
    return run;
}

} // namespace

// Planted cases, run only as the second process of the cases below; QV_TEST_PLANTED says how the
// first ends the process.
TEST(DISABLED_PlantedRun, EndsTheProcessWithStatusZero)
{
    const QByteArray how = qgetenv("QV_TEST_PLANTED");
    if (how == "exit")
        std::exit(0);
    if (how == "quick_exit")
        std::quick_exit(0);
    GTEST_SKIP() << "runs only as the second process of TestRun's cases";
}

TEST(DISABLED_PlantedRun, TheCaseAfterIt) { std::puts("the case after it ran"); }

TEST(DISABLED_PlantedRun, SkipsWithAReason) { GTEST_SKIP() << "the reason,\non two lines"; }

TEST(DISABLED_PlantedRun, SkipsWithoutAReason) { GTEST_SKIP(); }

TEST(TestRun, ACaseThatEndsTheProcessFailsTheRunNamedAndTheCasesAfterItUnrun)
{
    test::app();
    for (const char* how : {"exit", "quick_exit"}) {
        SCOPED_TRACE(how);
        const PlantedRun run = runPlanted(
            QStringLiteral("DISABLED_PlantedRun.EndsTheProcessWithStatusZero:DISABLED_PlantedRun.TheCaseAfterIt"),
            QStringLiteral("QV_TEST_PLANTED"), QString::fromLatin1(how));
        EXPECT_EQ(run.status, 1) << run.output.constData();
        EXPECT_TRUE(
            run.output.contains("[  FAILED  ] DISABLED_PlantedRun.EndsTheProcessWithStatusZero ended the "
                                "process before it finished"))
            << run.output.constData();
        EXPECT_FALSE(run.output.contains("the case after it ran")) << run.output.constData();
    }
}

// The list the test command prints: one line a skipped case, with its program and its reason.
TEST(TestRun, EverySkippedCaseIsListedWithItsReason)
{
    test::app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString list = dir.filePath(QStringLiteral("skipped.txt"));
    const PlantedRun run = runPlanted(QStringLiteral("DISABLED_PlantedRun.SkipsWithAReason:DISABLED_PlantedRun."
                                                     "TheCaseAfterIt:DISABLED_PlantedRun.SkipsWithoutAReason"),
                                      QStringLiteral("QV_TEST_SKIPS"), list);
    EXPECT_EQ(run.status, 0) << run.output.constData();
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << run.output.constData();
    EXPECT_EQ(f.readAll(),
              QByteArray("DISABLED_PlantedRun.SkipsWithAReason (qv_platform_tests): the reason, on two lines\n"
                         "DISABLED_PlantedRun.SkipsWithoutAReason (qv_platform_tests): no reason given\n"));
}
