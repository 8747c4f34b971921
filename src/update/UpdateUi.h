#pragma once

#include <QString>
#include <QUrl>

// The update alert of a version check, as plain data: the window shows it.
struct UpdateAlert {
    QString message;          // "È disponibile una nuova versione di " + name + " " + version
    QString explanation;      // "Vuoi scaricarla?" or "AGGIORNAMENTO OBBLIGATORIO"
    QString actionCaption;    // "Scarica", the default button
    bool alternateVisible = true;
    QString alternateCaption; // "Più tardi"
    // The cancel button is always hidden and the icon is always the caution icon.
};

enum class UpdateAnswer { Action, Alternate, Other };

// What a version check needs of the user interface. Called on the user-interface thread.
class UpdateUi {
public:
    virtual ~UpdateUi() = default;
    virtual void showUpdateMessage(const QString& text) = 0;
    virtual UpdateAnswer showUpdateAlert(const UpdateAlert& alert) = 0;
    virtual void openDownload(const QUrl& url) = 0;
    virtual void quitApplication() = 0;
};
