// Compiled with the include roots of one library: the header named by the build either is
// found (a layer the library links) or stops the compiler (one it does not).
#include VANTREL_PROBE_HEADER

int vantrelLayerProbe()
{
    return 0;
}
