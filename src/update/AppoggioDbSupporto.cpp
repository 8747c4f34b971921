#include "update/AppoggioDbSupporto.h"

#include "core/Config.h"

namespace AppoggioDbSupporto {

std::unique_ptr<SupportConnection> SupportDb;

namespace {

QByteArray decodedSetting(const char* key)
{
    const QByteArray stored = Config::value(QString::fromLatin1(key)).toString().toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(stored, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

void ConnessioneDbSupporto()
{
    // The previous object, if any, is released here, which ends its connection.
    SupportDb = std::make_unique<SupportConnection>();
    SupportDb->Host = decodedSetting(kHostKey);
    SupportDb->Port = decodedSetting(kPortKey);
    SupportDb->DatabaseName = decodedSetting(kDatabaseKey);
    SupportDb->UserName = decodedSetting(kUserKey);
    SupportDb->Password = decodedSetting(kPasswordKey);
    SupportDb->SslMode =
        Config::value(QString::fromLatin1(kSslModeKey), QString::fromLatin1(kDefaultSslMode))
            .toString()
            .toUtf8();
}

} // namespace AppoggioDbSupporto
