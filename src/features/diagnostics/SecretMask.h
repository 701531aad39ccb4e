#pragma once

#include <QString>

/// What stands in for a secret in text that leaves the register.
inline constexpr auto maskedSecret = "***";

/// `text` with everything that looks like a key, a secret or a bearer token replaced by "***":
/// the credentials after "Bearer" and "Basic", the value of any field whose name says token,
/// secret, password, key, signature or credential (as `name=value`, `name: value` or JSON), signed
/// web tokens, and long runs of letters and digits that read as random (a universally unique id
/// stays: support looks messages up by it). Everything else is left as it is, character for
/// character.
QString maskSecrets(const QString &text);
