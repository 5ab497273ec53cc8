// VXHelloWorld: the sample class, a marker set while the object lives and
// one line of values appended to a file.
#include "vexel/classes/vxppint.h"

VXHelloWorld::VXHelloWorld() : m_hiworld(1) {}
VXHelloWorld::~VXHelloWorld() { m_hiworld = 0; }

void VXHelloWorld::HelloWorld(const VXString &HelloFileName, const VXString &HelloTextData,
                              NINT HelloNintData, ULONG HelloULongData, VXFLOAT HelloFloatData) {
  VXPP_CHECK(vxdbHelloWorld(HelloFileName.c_str(), HelloTextData.c_str(), HelloNintData,
                            HelloULongData, HelloFloatData),
             "VXHelloWorld::HelloWorld error.");
}
