// The connection base of database components: a Connected state driven by DoConnect and
// DoDisconnect with the four connect events around them, and the datasets (clients)
// that use the connection.
#pragma once

#include "Classes.h"

#include <functional>
#include <vector>

class TDataSet;
class TCustomConnection;

using TConnectionNotifyEvent = std::function<void(TCustomConnection& connection)>;
// Told to a client when the connection connects (true) or disconnects (false).
using TConnectChangeEvent = std::function<void(TCustomConnection& connection, bool connecting)>;

class TCustomConnection : public TComponent {
public:
  explicit TCustomConnection(TComponent* owner = nullptr) : TComponent(owner) {}
  // Descendants disconnect in their own destructor (DoDisconnect is theirs).
  ~TCustomConnection() override = default;

  bool Connected() const { return GetConnected(); }
  // Connecting runs BeforeConnect, DoConnect, tells the clients and runs AfterConnect;
  // disconnecting runs BeforeDisconnect, tells the clients, DoDisconnect and
  // AfterDisconnect. While loading the value is only stored (Loaded connects).
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
  TDataSet* DataSets(int index) const { return FDataSets.at(static_cast<size_t>(index)); }

  // A dataset among the clients is listed in DataSets. A client destroyed while
  // registered leaves the lists by itself.
  virtual void RegisterClient(TComponent* client, TConnectChangeEvent event = nullptr);
  virtual void UnRegisterClient(TComponent* client);

  TConnectionNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  virtual bool GetConnected() const { return false; }
  void SendConnectEvent(bool connecting);
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  struct TClient {
    TComponent* Client;
    TConnectChangeEvent Event;
  };
  void ForgetClient(const TComponent* client);

  std::vector<TClient> FClients;
  std::vector<TDataSet*> FDataSets;
  bool FStreamedConnected = false;
};
