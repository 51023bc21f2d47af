#include "pipeline/ToolProcess.h"

// Placeholder until the runner lands.
ToolProcess::ToolProcess(QObject *parent) : QObject(parent) {}
ToolProcess::~ToolProcess() = default;
