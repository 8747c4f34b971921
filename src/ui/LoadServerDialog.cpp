#include "ui/LoadServerDialog.h"

#include "core/Config.h"
#include "core/Settings.h"
#include "core/UserState.h"
#include "load/LoadSettings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoadServerDialog::LoadServerDialog(QWidget* parent)
    : QDialog(parent)
    , m_check(new ServerCheck(this))
{
    setObjectName(QStringLiteral("LoadServerDialog"));
    setWindowTitle(QStringLiteral("Server for the test under load"));
    auto* column = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral(
            "The test under load fills your line with downloads and uploads from a server, "
            "up to hundreds of megabytes, while it pings. It needs a server that publishes a "
            "responsiveness configuration document (the IETF draft's, as networkQuality and "
            "its open-source servers do) and that you may load. Enter the address of that "
            "document; Try reads it first, with the certificates and limits of the test.\n\n"
            "OK keeps it for you in %1; Forget removes it from there. An address in %2 "
            "(config_url under [load]) comes first.")
            .arg(UserState::path(), Config::userFile()),
        this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    column->addWidget(intro);

    m_override = new QLabel(this);
    m_override->setObjectName(QStringLiteral("LoadServerOverride"));
    m_override->setTextFormat(Qt::PlainText);
    m_override->setWordWrap(true);
    const QString configured = Settings::text(Settings::Id::LoadConfigUrl).trimmed();
    if (!configured.isEmpty())
        m_override->setText(QStringLiteral("vantrel.conf names %1: the test uses that server "
                                           "while it is there, whatever is kept here.")
                                .arg(configured));
    m_override->setVisible(!configured.isEmpty());
    column->addWidget(m_override);

    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("LoadServerAddress"));
    m_address->setPlaceholderText(QStringLiteral("https://your.server.example/.well-known/nq"));
    m_address->setText(UserState::text(QLatin1String(UserState::kLoadServer)));
    column->addWidget(m_address);

    m_result = new QLabel(this);
    m_result->setTextFormat(Qt::PlainText);
    m_result->setWordWrap(true);
    // A long certificate message can be selected and copied.
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_result);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_try = buttons->addButton(QStringLiteral("&Try"), QDialogButtonBox::ActionRole);
    m_forget = buttons->addButton(QStringLiteral("&Forget"), QDialogButtonBox::DestructiveRole);
    m_forget->setToolTip(QStringLiteral("Removes the kept address: the next test under load "
                                        "asks for a server again."));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_forget, &QPushButton::clicked, this, &LoadServerDialog::forget);
    connect(m_address, &QLineEdit::textChanged, this, &LoadServerDialog::addressChanged);
    connect(m_try, &QPushButton::clicked, this, [this] {
        m_trying = true;
        updateButtons();
        m_result->setText(QStringLiteral("Reading the configuration document..."));
        m_check->check(LoadSettings::readFor(address()));
    });
    connect(m_check, &ServerCheck::checked, this, [this](bool usable, const QString& text) {
        m_trying = false;
        m_failed = !usable;
        m_result->setText(text);
        updateButtons();
        fitHeight();
    });
    addressChanged();
    resize(560, sizeHint().height());
    fitHeight();
}

QString LoadServerDialog::address() const
{
    return m_address->text().trimmed();
}

QString LoadServerDialog::resultText() const
{
    return m_result->text();
}

QString LoadServerDialog::overrideText() const
{
    return m_override->text();
}

void LoadServerDialog::accept()
{
    if (!m_ok->isEnabled())
        return; // Return in the field after a failed Try
    UserState::setText(QLatin1String(UserState::kLoadServer), address());
    QDialog::accept();
}

void LoadServerDialog::addressChanged()
{
    m_failed = false;
    updateButtons();
    m_result->setText(address().isEmpty() ? QString() : ServerCheck::addressProblem(address()));
}

void LoadServerDialog::updateButtons()
{
    const bool usable = ServerCheck::addressProblem(address()).isEmpty();
    m_ok->setEnabled(usable && !m_failed);
    m_try->setEnabled(usable && !m_trying);
    m_forget->setEnabled(!UserState::text(QLatin1String(UserState::kLoadServer)).isEmpty());
}

void LoadServerDialog::fitHeight()
{
    // A wrapped answer of several lines would otherwise squeeze the text above it.
    QLayout* column = layout();
    const int needed =
        column->hasHeightForWidth() ? column->totalHeightForWidth(width()) : sizeHint().height();
    if (needed > height())
        resize(width(), needed);
}

void LoadServerDialog::forget()
{
    UserState::remove(QLatin1String(UserState::kLoadServer));
    done(kForgotten);
}
