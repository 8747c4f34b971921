#pragma once

#include "engine/RunOutput.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QStringView>

class OutputText;

// One ping run: starts the ping tool without a shell in between, collects what it prints
// into its output text, and when the process has ended turns the collected lines into
// rows of its result list, all in one go. A run object runs once; a new run takes a new
// object.
class MyShellMBS : public QObject {
    Q_OBJECT
public:
    explicit MyShellMBS(QObject* parent = nullptr);
    // Ends a child that still runs: a replaced run leaves no ping behind.
    ~MyShellMBS() override;

    MyShellMBS(const MyShellMBS&) = delete;
    MyShellMBS& operator=(const MyShellMBS&) = delete;

    // Not owned: they belong to the main window.
    OutputText* myField = nullptr;
    QStringList* myTable = nullptr;

    void SetArguments(const QStringList& arguments);
    // Starts the program and returns once the start has succeeded or failed.
    void Execute(const QString& program);
    // 0 when the start succeeded; -1 when the program could not be started.
    int ErrorCode() const { return m_errorCode; }

    bool isRunning() const;
    bool hasCompleted() const { return m_completed; }
    // How the process ended, once completed: a crash (a signal) or its exit code.
    bool crashed() const { return m_crashed; }
    int exitCode() const { return m_exitCode; }

    const QString& output() const { return m_collected.output(); }
    const QString& Errors() const { return m_collected.errors(); }
    const QString& Righe() const { return m_collected.righe(); }

    // The line classification's duration extraction, reachable through the run object too.
    static QString RicavaDurata(QStringView line);

Q_SIGNALS:
    // After the rows of the run have been added to myTable (also after a failed start).
    void Completed();

private:
    void DataAvailable();
    void processError(QProcess::ProcessError error);
    void complete();

    QProcess m_process;
    QStringList m_arguments;
    RunOutput m_collected;
    int m_errorCode = 0;
    int m_exitCode = 0;
    bool m_crashed = false;
    bool m_completed = false;
};
