#pragma once

#include "pipeline/NextSignal.h"

#include <QObject>

#include <QCoro/QCoroTask>

// A latch a test opens to let a waiting job body go on.
class Gate : public QObject
{
    Q_OBJECT
public:
    QCoro::Task<void> wait()
    {
        if (!m_open)
            co_await nextSignal(this, &Gate::opened);
    }
    void open()
    {
        m_open = true;
        emit opened();
    }

signals:
    void opened();

private:
    bool m_open = false;
};
