// The framework's VST3 client, compiled once per deliverable with that deliverable's identity.
// The build tree's copy bounds the state trailer (see cmake/JxVst3Client.cmake).
#include <JxVst3Client.cpp>
