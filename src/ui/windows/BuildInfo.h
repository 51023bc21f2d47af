#pragma once

#include <QString>

// What the build says about the application: its version and the maker's
// lines. The author line and the donation page can be set when building
// (-DPALOMET_AUTHOR=..., -DPALOMET_DONATION_URL=...).
namespace BuildInfo {

// The application's version (from CMake), or `fallback` when the process
// declares none.
QString version(const QString &fallback);
// The line that names the maker, the same in both languages.
QString author();
// The maker's donation page; empty when the build names none, and then
// nothing links to one.
QString donationUrl();

} // namespace BuildInfo
