// The sound effect interface the equaliser uses: the parametric equaliser's parameters.
#pragma once

#include "objbase.h"

DEFINE_GUID(GUID_DSFX_STANDARD_PARAMEQ, 0x120CED89, 0x3BF4, 0x4173, 0xA1, 0x32, 0x3C, 0xB4, 0x06, 0xCF, 0x32, 0x31);
DEFINE_GUID(IID_IDirectSoundFXParamEq, 0xC03CA9FE, 0xFE90, 0x4204, 0x80, 0x78, 0x82, 0x33, 0x4C, 0xD1, 0x77, 0xDA);

typedef struct _DSFXParamEq {
    FLOAT fCenter;     // centre frequency, Hz
    FLOAT fBandwidth;  // semitones
    FLOAT fGain;       // dB
} DSFXParamEq, *LPDSFXParamEq;
typedef const DSFXParamEq* LPCDSFXParamEq;

#define DSFXPARAMEQ_CENTER_MIN 80.0f
#define DSFXPARAMEQ_CENTER_MAX 16000.0f
#define DSFXPARAMEQ_BANDWIDTH_MIN 1.0f
#define DSFXPARAMEQ_BANDWIDTH_MAX 36.0f
#define DSFXPARAMEQ_GAIN_MIN -15.0f
#define DSFXPARAMEQ_GAIN_MAX 15.0f

interface DECLSPEC_NOVTABLE IDirectSoundFXParamEq : public IUnknown {
    // Values outside the ranges above give E_INVALIDARG and leave the parameters as they were.
    STDMETHOD(SetAllParameters)(LPCDSFXParamEq pcDsFxParamEq) PURE;
    STDMETHOD(GetAllParameters)(LPDSFXParamEq pDsFxParamEq) PURE;
};
typedef IDirectSoundFXParamEq* LPDIRECTSOUNDFXPARAMEQ;
ZP_UUIDOF(IDirectSoundFXParamEq, IID_IDirectSoundFXParamEq);
