#include "features/update/ClientUpdateController.h"

ClientUpdateController::ClientUpdateController(QObject *parent)
    : QObject(parent)
{}

void ClientUpdateController::setRequired(UpdateRequired required)
{
    _required = std::move(required);
    emit changed();
}
