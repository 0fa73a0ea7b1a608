/*
 * Switches a connection on and off and keeps the list of clients that are told about it.
 * SetConnected compares the wanted value with GetConnected, which descendants answer, and runs
 * events, hooks and client calls in a fixed order. Clients leave the lists by UnRegisterClient or,
 * when destroyed, through Notification.
 */
#include "CustomConnection.h"

#include "DataSet.h"

#include <algorithm>

void TCustomConnection::SetConnected(bool value) {
  if (ComponentState() & csLoading) {
    FStreamedConnected = value;
    return;
  }
  if (value == GetConnected()) return;
  if (value) {
    if (BeforeConnect) BeforeConnect(*this);
    DoConnect();
    SendConnectEvent(true);
    if (AfterConnect) AfterConnect(*this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(*this);
    // Clients are told while the connection still stands, so they can close what depends on it
    // before DoDisconnect.
    SendConnectEvent(false);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(*this);
  }
}

void TCustomConnection::Loaded() {
  // The inherited call clears csLoading; before that SetConnected would only store the value
  // again.
  TComponent::Loaded();
  if (FStreamedConnected) SetConnected(true);
}

void TCustomConnection::RegisterClient(TComponent* client, TConnectChangeEvent event) {
  // Datasets are listed once, but each call adds another client entry with its own event.
  // ForgetClient removes all entries of a client together.
  if (auto* dataSet = dynamic_cast<TDataSet*>(client))
    if (std::find(FDataSets.begin(), FDataSets.end(), dataSet) == FDataSets.end())
      FDataSets.push_back(dataSet);
  FClients.push_back({client, std::move(event)});
  if (client) client->FreeNotification(this);
}

void TCustomConnection::UnRegisterClient(TComponent* client) {
  ForgetClient(client);
}

void TCustomConnection::ForgetClient(const TComponent* client) {
  FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), client), FDataSets.end());
  FClients.erase(std::remove_if(FClients.begin(), FClients.end(),
                                [client](const TClient& c) { return c.Client == client; }),
                 FClients.end());
}

void TCustomConnection::Notification(TComponent* component, TOperation operation) {
  // Only the address of a component being destroyed is compared.
  if (operation == opRemove) ForgetClient(component);
  TComponent::Notification(component, operation);
}

void TCustomConnection::SendConnectEvent(bool connecting) {
  // A client may unregister while told: walk a copy.
  const std::vector<TClient> clients = FClients;
  for (const TClient& client : clients)
    if (client.Event) client.Event(*this, connecting);
}
