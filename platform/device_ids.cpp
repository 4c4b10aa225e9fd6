// Gives storage to the property keys and class ids that mmdeviceapi.h only declares.
#include <initguid.h>

#include <mmdeviceapi.h>
