#pragma once
// One TestServer for a whole test suite, made after the suite's application. Header only: its
// users link GoogleTest.
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "testserver/harness/TestServer.h"

namespace qv::test {

// One server for the suite; each test starts with it running and without faults. A fixture that
// sets up more calls this SetUp first: ASSERT_NO_FATAL_FAILURE(ServerSuite::SetUp()).
template <auto MakeApp>
class ServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        MakeApp();
        server = new TestServer;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        server->clearFaults();
    }

    static inline TestServer* server = nullptr;
};

// The same with a settings store of the suite's own, named before the application is made.
template <auto MakeApp>
class OwnSettingsServerSuite : public ServerSuite<MakeApp> {
protected:
    static void SetUpTestSuite()
    {
        settings = new QTemporaryDir;
        qputenv("QV_SETTINGS_DIR", settings->path().toLocal8Bit());
        ServerSuite<MakeApp>::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        ServerSuite<MakeApp>::TearDownTestSuite();
        delete settings;
        settings = nullptr;
    }

    static inline QTemporaryDir* settings = nullptr;
};

} // namespace qv::test
