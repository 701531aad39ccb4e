#pragma once

#include "DeskFixture.h"
#include "app/Services.h"
#include "core/AppContainer.h"
#include "features/auth/data/AuthRepository.h"
#include "features/chat/ChatRepository.h"
#include "platform/TerminalConfig.h"
#include "support/Await.h"

#include <QDir>

using Json = nlohmann::ordered_json;

using DeskJson::text;

/// A fresh desk with one terminal, and the client's services signed in as it with the chat store
/// bound: where the realtime benchmarks start.
struct SignedInBench
{
    DeskFixture desk;
    AppContainer container;
    QString terminalId;
    QString token;
    Session session;

    SignedInBench()
    {
        const Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса замера"}});
        terminalId = text(made["terminal"]["id"]);
        token = text(made["token"]);
        Services::Settings settings;
        settings.apiBase = desk.apiUrl();
        settings.terminalDirectory = QDir::home().filePath(QStringLiteral("ProgramData/Kestrava"));
        Services::registerAll(container, settings);
        await(container.get<TerminalConfig>().writeTerminal(TerminalFile{"K-1", {}, {}, token}));
        session = await(container.get<AuthRepository>().me());
        await(container.get<ChatRepository>().bindTo(session.id));
    }
};
