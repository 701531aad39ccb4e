#pragma once

#include "features/chat/realtime/ChatRealtime.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

class ApiClient;

/// One register of the fleet: the client's own realtime bridge (`ChatRealtime`, with its socket,
/// channel authorisation and catch-up trigger) for one terminal, whose chat-store hooks only note
/// what arrived. Every event goes to `report` as one line: "up|down N MS", "got N SEQ sync|push",
/// "caught N MS" (a catch-up answered), "settings N MS", "sched N DELAY" (a reconnect planned
/// DELAY ms ahead); MS in ms since the epoch.
class FleetRegister : public QObject
{
    Q_OBJECT

public:
    using Report = std::function<void(const QByteArray &line)>;

    struct Setup
    {
        /// The push server: ws on its host and port.
        QUrl pushServer;
        QString appKey;
        /// Today's rules: a quarter of jitter for every loss and catch-ups within 10 s.
        bool today = false;
        /// Multiplies every realtime timer.
        double timeScale = 1.0;
    };

    FleetRegister(int index, ApiClient &api, const Setup &setup, Report report,
                  QObject *parent = nullptr);
    ~FleetRegister() override;

    static QString terminalOf(int index) { return QStringLiteral("T%1").arg(index); }
    ChatRealtime &bridge() { return *_bridge; }

private:
    QCoro::Task<> catchUp();
    void line(const char *what, qint64 value);

    int _index;
    QPointer<ApiClient> _api;
    Report _report;
    int _cursor = 0;
    std::unique_ptr<ChatRealtime> _bridge;
};
