#pragma once

class QProcess;

namespace pellora::platform::child_processes {

// Makes `process`, before it starts, end when this process ends, whatever way it ends (a kill -9
// too): the system kills it as its parent goes. The system watches the thread that starts it,
// so that thread must last as long as this process does (the main thread does).
void endWithUs(QProcess& process);

}  // namespace pellora::platform::child_processes
