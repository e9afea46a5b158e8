// The test main's run of a program's cases: a process that ends before its run has finished fails,
// naming the case that ended it.
#include "TestApp.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace qv;

namespace {

struct PlantedRun {
    int status = -1; // -1: no normal end
    QByteArray output;
};

// This program with the planted cases <filter>, as ctest starts an entry; QV_TEST_PLANTED says how
// the planted cases end the process.
PlantedRun runPlanted(const QString& filter, const QString& how)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_TEST_PLANTED"), how);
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

// Planted cases, run only as the second process of the cases below.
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

TEST(TestRun, ACaseThatEndsTheProcessFailsTheRunNamedAndTheCasesAfterItUnrun)
{
    test::app();
    for (const char* how : {"exit", "quick_exit"}) {
        SCOPED_TRACE(how);
        const PlantedRun run = runPlanted(
            QStringLiteral("DISABLED_PlantedRun.EndsTheProcessWithStatusZero:DISABLED_PlantedRun.TheCaseAfterIt"),
            QString::fromLatin1(how));
        EXPECT_EQ(run.status, 1) << run.output.constData();
        EXPECT_TRUE(
            run.output.contains("[  FAILED  ] DISABLED_PlantedRun.EndsTheProcessWithStatusZero ended the "
                                "process before it finished"))
            << run.output.constData();
        EXPECT_FALSE(run.output.contains("the case after it ran")) << run.output.constData();
    }
}
