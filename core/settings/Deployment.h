#pragma once
// Deployment values (account passwords and tokens of the service's hosts) are kept out of the
// code, the repository and the settings store: one file, "deployment.conf" in the settings
// folder, of "name=value" lines, readable only by its owner. The run command and the test
// harness write the local test service's values there.

#include <QString>

namespace qv {

// The file's path (in UserSettingsFolder()).
QString DeploymentFilePath();

// The value of `name`; empty when the file or the name is missing, or when the file is not a
// plain file of this user with mode 0600 (a file others can read is not trusted).
QString ReadDeploymentValue(const QString& name);

// Names of the values.
inline constexpr const char* kScreeningFtpPassword = "ScreeningFtpPassword";
// The backup library's accounts of the file server's initial and sample areas.
inline constexpr const char* kBackupInitialUser = "QVFileInitialUser";
inline constexpr const char* kBackupInitialPassword = "QVFileInitialPassword";
inline constexpr const char* kBackupSampleUser = "QVFileSampleUser";
inline constexpr const char* kBackupSamplePassword = "QVFileSamplePassword";

} // namespace qv
