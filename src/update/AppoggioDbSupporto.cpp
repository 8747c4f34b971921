#include "update/AppoggioDbSupporto.h"

#include "core/Settings.h"

namespace AppoggioDbSupporto {

std::unique_ptr<SupportConnection> SupportDb;

void ConnessioneDbSupporto()
{
    // The previous object, if any, is released here, which ends its connection.
    SupportDb = std::make_unique<SupportConnection>();
    SupportDb->Host = Settings::decoded(Settings::Id::SupportHost);
    SupportDb->Port = Settings::decoded(Settings::Id::SupportPort);
    SupportDb->DatabaseName = Settings::decoded(Settings::Id::SupportDatabase);
    SupportDb->UserName = Settings::decoded(Settings::Id::SupportUser);
    SupportDb->Password = Settings::decoded(Settings::Id::SupportPassword);
    SupportDb->SslMode = Settings::text(Settings::Id::SupportSslMode).toUtf8();
}

} // namespace AppoggioDbSupporto
