#include "ui/LoadServerDialog.h"

#include "core/Config.h"
#include "core/UserState.h"
#include "load/LoadSettings.h"

#include <QDialogButtonBox>
#include <QLabel>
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
            "document; Try reads it first.\n\nIt is kept for you in %1. An address in %2 "
            "(config_url under [load]) comes first.")
            .arg(UserState::path(), Config::userFile()),
        this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    column->addWidget(intro);

    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("LoadServerAddress"));
    m_address->setPlaceholderText(QStringLiteral("https://your.server.example/.well-known/nq"));
    m_address->setText(UserState::text(QLatin1String(UserState::kLoadServer)));
    column->addWidget(m_address);

    m_result = new QLabel(this);
    m_result->setTextFormat(Qt::PlainText);
    m_result->setWordWrap(true);
    column->addWidget(m_result);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_try = buttons->addButton(QStringLiteral("Try"), QDialogButtonBox::ActionRole);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_address, &QLineEdit::textChanged, this, &LoadServerDialog::addressChanged);
    connect(m_try, &QPushButton::clicked, this, [this] {
        m_try->setEnabled(false);
        m_result->setText(QStringLiteral("Reading the configuration document..."));
        m_check->check(address());
    });
    connect(m_check, &ServerCheck::checked, this, [this](bool, const QString& text) {
        m_result->setText(text);
        m_try->setEnabled(ServerCheck::addressProblem(address()).isEmpty());
    });
    addressChanged();
    resize(560, sizeHint().height());
}

QString LoadServerDialog::address() const
{
    return m_address->text().trimmed();
}

QString LoadServerDialog::resultText() const
{
    return m_result->text();
}

void LoadServerDialog::addressChanged()
{
    const QString problem = ServerCheck::addressProblem(address());
    m_ok->setEnabled(problem.isEmpty());
    m_try->setEnabled(problem.isEmpty());
    m_result->setText(address().isEmpty() ? QString() : problem);
}
