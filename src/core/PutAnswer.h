#pragma once

#include "core/AppException.h"
#include "core/HttpExchange.h"
#include "core/PutPump.h"

#include <QString>

/// What a streamed PUT's connection came to, as the clients take it: a 2xx answer, the server's
/// refusal with its status, or a failure without status (given up, out of bounds or malformed,
/// TLS refused, the connection lost). An answer it refuses is logged, named by `where`.
HttpResult readPutAnswer(const PumpOutcome &outcome, const QString &where);

/// A failure of `kind` whose message and error text are `text`.
TransportFailure putFailure(TransportFailureKind kind, const QString &text);
