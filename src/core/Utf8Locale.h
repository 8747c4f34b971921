#pragma once

// Qt reads and writes every name (files, a Wi-Fi SSID, arguments) as UTF-8, and warns on
// every start when the session's locale is not a UTF-8 one (a minimal system, cron, a
// service without LANG). A program calls this first, before its application object: a
// locale that is not UTF-8 gets C.UTF-8 for its character type only, quietly. Every other
// category (messages, numbers, dates) stays as the session set it.
namespace Utf8Locale {

void ensure();

} // namespace Utf8Locale
