// VXHelloWorld: the sample class, a marker set while the object lives.
#include "vexel/classes/vxppint.h"

VXHelloWorld::VXHelloWorld() : m_hiworld(1) {}
VXHelloWorld::~VXHelloWorld() { m_hiworld = 0; }
