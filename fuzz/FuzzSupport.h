#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// Helpers shared by the libFuzzer targets. Every target works below one
// temporary folder made at its first run and removed when the process ends;
// each run starts from the same state there, so no run depends on another.
namespace FuzzSupport {

// The folder of this process, made on first use.
QString Root();

// `relative` below the root.
QString Path(const QString& relative);

// Writes the input to `path` (replacing what was there); aborts on failure,
// since a run that did not see its input would only mislead the fuzzer.
void WriteInput(const QString& path, const uint8_t* data, size_t size);

// Writes fixed bytes to `path`, making its folder; aborts on failure.
void WriteFixture(const QString& path, const QByteArray& content);

// Removes `path` with everything below it (links are removed, not followed).
void Remove(const QString& path);

// Aborts with `what` when the root holds anything but `allowed` at its top:
// a run wrote beside its own folders.
void ExpectOnlyInRoot(const QStringList& allowed, const char* what);

// Aborts with `what` when `path`, cleaned, is not below `folder`.
void ExpectInside(const QString& folder, const QString& path, const char* what);

// Aborts with `what` when `folder` holds a symbolic link anywhere below it.
void ExpectNoLinks(const QString& folder, const char* what);

[[noreturn]] void Fail(const char* what, const QString& detail);

} // namespace FuzzSupport
