#pragma once

class ChatService;
class DeskStore;
class EventBus;
class FaultInjector;
class RealtimeHub;
class RequestLog;
class SettingsService;
class TerminalService;
class UploadService;

/// The desk's parts, handed to the route tables of each area.
struct DeskServices
{
    DeskStore &store;
    EventBus &events;
    SettingsService &settings;
    TerminalService &terminals;
    UploadService &uploads;
    ChatService &chat;
    RealtimeHub &hub;
    FaultInjector &faults;
    RequestLog &log;
};
