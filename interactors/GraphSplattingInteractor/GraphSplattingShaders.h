// The splatting's GLSL: the fixed program texts, the generators of the convolution and
// normal-map programs, the Gaussian kernel and the normal-map filter tables.
#pragma once

#include <string>

namespace mrv {

extern const std::string splattingColorMappingFragmentShaderSrc;
extern const std::string reductionMinMaxVertexShaderSrc;
extern const std::string reductionMinMaxFragmentShaderSrc;
extern const std::string colorSplattingFragmentShaderSrc;
extern const std::string weightedColorSplattingFragmentShaderSrc;
extern const std::string bumpmappingVertexShader;
extern const std::string bumpmappingFragmentShader;

// The sampler of the reduction program ("input" is reserved in GLSL 1.20).
extern const char *const reductionInputSamplerName;

// 2·radius + 1 normalised weights (owned by the caller, delete[]), or nullptr for radius <= 0.
// A standard deviation too small for 2σ² to be non-zero gives the Gaussian's limit, the unit
// impulse.
float *generateGaussianKernel(int radius, float sigma);
std::string generateGaussianKernelConvolutionFragmentShader(int radius);
std::string generateNormalMapCreationFragmentShaderSourceCode(int filterRadius);

extern const float sobelFilter3x3[6];
extern const float prewittFilter3x3[6];
extern const float sobelFilter5x5[20];
extern const float prewittFilter5x5[20];
extern const float filter9x9[72];

} // namespace mrv
