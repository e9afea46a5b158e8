#pragma once
// The settings store in place of the Windows registry.
//
// Keys are backslash paths like "SOFTWARE\DWL\QUORVEL2\CHART" (leading and trailing backslashes
// are ignored), matched without regard to case and kept with the case first written. Values are
// typed: dword (uint32), string or binary; a value read as another type reads as nullopt, so
// "missing or wrong type keeps the default" holds for every caller.
//
// currentUser() is one UTF-8 text file shared by all programs of the suite:
//   $QV_SETTINGS_DIR/registry.reg, else $XDG_CONFIG_HOME/quorvel/registry.reg,
//   else ~/.config/quorvel/registry.reg.
// Every change is written at once, atomically (temporary file + rename), under a file lock so
// that programs writing at the same time never lose each other's values; a store changed by
// another program is re-read before the next access. A damaged file is read as far as its
// lines are valid; before the first write over it a copy is kept beside it
// (registry.reg.damaged-<time>), and a file that could not be read at all is never written.
// localMachine() is read-only: empty, or the file named by $QV_MACHINE_REGISTRY.
// Secrets never go here; passwords belong in the credential store.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace qv {

enum class RegType { None, DWord, String, Binary };

// The folder of the per-user store (registry.reg) and of the deployment file beside it.
QString UserSettingsFolder();

class Registry {
public:
    static Registry& currentUser();
    static Registry& localMachine();

    // A store backed by filePath (tools and tests use their own). A read-only store refuses
    // every change.
    explicit Registry(const QString& filePath, bool readOnly = false);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    bool keyExists(const QString& key);
    // Creates the key and any missing parents; true when it exists afterwards.
    bool createKey(const QString& key);

    std::optional<uint32_t> readDword(const QString& key, const QString& name);
    std::optional<QString> readString(const QString& key, const QString& name);
    std::optional<QByteArray> readBinary(const QString& key, const QString& name);
    RegType valueType(const QString& key, const QString& name);

    // Writes create the key when missing (as opening it with creation allowed did). False when
    // the store is read-only, the key path is invalid, or the file could not be written.
    bool writeDword(const QString& key, const QString& name, uint32_t value);
    bool writeString(const QString& key, const QString& name, const QString& value);
    bool writeBinary(const QString& key, const QString& name, const QByteArray& value);

    bool deleteValue(const QString& key, const QString& name);
    // Deletes the key with all its subkeys. The root cannot be deleted.
    bool deleteKey(const QString& key);

    // Value names in stored order; subkey names (last path part) in case-insensitive order.
    QStringList valueNames(const QString& key);
    QStringList subKeys(const QString& key);

    // The whole store as text, in the file's format.
    QString dump();

    QString filePath() const;
    bool isReadOnly() const { return readOnly_; }
    // True when the last load met lines it could not read (their valid rest was loaded).
    bool loadedDamaged();
    // Why the last failed change failed (empty after a success).
    QString lastError() const;

    // Groups many changes into one locked read-modify-write with a single file write when the
    // batch ends (or commit() is called), for savers that write hundreds of values. Reads inside
    // the batch see its changes. Batches do not nest across threads.
    class Batch {
    public:
        explicit Batch(Registry& reg);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Writes the pending changes now; false when the store could not be locked or written.
        bool commit();

    private:
        Registry& reg_;
        bool open_;
    };

private:
    friend class Batch;
    struct Impl;
    std::unique_ptr<Impl> d;
    bool readOnly_;

    void repoint(const QString& filePath);
};

} // namespace qv
