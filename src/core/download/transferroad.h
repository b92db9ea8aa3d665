#pragma once

#include "core/download/transferjob.h"

#include <QObject>

// A way of fetching files: the engine hands it jobs for numbered slots and hears about
// them only through the signals below. Every started job ends with one finished() unless
// its slot is stopped first.
class TransferRoad : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransferRoad)

public:
    using QObject::QObject;
    ~TransferRoad() override = default;

    // Slots this road offers (1-based).
    virtual int slotCount() const = 0;
    virtual bool isBusy(int slot) const = 0;
    virtual void start(int slot, const TransferJob& job) = 0;
    // Stops the slot's transfer; it then reports nothing more.
    virtual void stop(int slot) = 0;

signals:
    // The road settled where the file goes (folder, legal name and type) before the body.
    void targetChosen(int rowId, const QString& folder, const QString& name, const QString& type);
    // The transfer writes the row's body into this hidden part file, which it may leave for
    // a later attempt of the row to continue.
    void partOpened(int rowId, const QString& partPath);
    void progress(const TransferProgress& progress);
    void finished(const TransferResult& result);
    // Status bar panel texts ("正在下载:" + name).
    void panelText(int panel, const QString& text);
};
