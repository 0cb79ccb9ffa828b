#pragma once

#include <QThread>
#include <memory>

class KeNetworkInfo;

// Looks the default gateway up off the UI thread ("route print" may take
// seconds on Windows). Deletes itself once it has answered; no parent.
class KeGatewayLookup : public QThread
{
    Q_OBJECT
public:
    explicit KeGatewayLookup(std::shared_ptr<KeNetworkInfo> network);
    ~KeGatewayLookup() override;

signals:
    // The gateway, or an empty text when there is no default route.
    void found(const QString &gateway);

protected:
    void run() override;

private:
    std::shared_ptr<KeNetworkInfo> m_network;
};
