// One step of the calling thread's message queue, for long loops that keep the host's windows
// alive between blocks of work.
#pragma once

namespace plat {

// Takes one message (PeekMessage with removal). A quit message is posted again and gives 0; a
// close message is dispatched and gives 0; any other message is translated and dispatched. 1
// otherwise (also when the queue is empty, and always natively).
int PumpOneMessage();

}  // namespace plat
