// The splatting's GLSL texts, their generators, the Gaussian kernel and the filter tables.
#include "GraphSplattingShaders.h"

#include <cmath>
#include <sstream>

namespace mrv {

const char *const reductionInputSamplerName = "inputMap";

const std::string splattingColorMappingFragmentShaderSrc =
    "#version 120\n"
    "uniform sampler2D densityMap;"
    "uniform sampler1D colorScale;"
    "uniform float min;"
    "uniform float max;"
    "uniform bool logMapping;"
    "void main() {"
    "\tfloat d = texture2D(densityMap, gl_TexCoord[0].st).r;"
    "\tif (d == 0.0) discard;"
    "\tif (logMapping) {"
    "\t\tgl_FragColor = texture1D(colorScale, pow(log(d+1) / log(max+1), 1.0/3.0));"
    "\t} else {"
    "\t\tgl_FragColor = texture1D(colorScale, pow((d-min) / (max-min), 1.0/3.0));"
    "\t}"
    "}";

const std::string reductionMinMaxVertexShaderSrc =
    "#version 120\n"
    "uniform float step;"
    "void main() {"
    "   gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;"
    "   gl_TexCoord[0] = (gl_MultiTexCoord0 - (step / 2.0)) * 2.0 + step / 2.0;"
    "}";

const std::string reductionMinMaxFragmentShaderSrc =
    "#version 120\n"
    "uniform sampler2D inputMap;"
    "uniform float step;"
    "void main() {"
    "   float min1 = texture2D(inputMap, gl_TexCoord[0].st).r;"
    "   float min2 = texture2D(inputMap, gl_TexCoord[0].st + vec2(step, 0.0)).r;"
    "   float min3 = texture2D(inputMap, gl_TexCoord[0].st + vec2(0.0, step)).r;"
    "   float min4 = texture2D(inputMap, gl_TexCoord[0].st + vec2(step, step)).r;"
    "   float max1 = texture2D(inputMap, gl_TexCoord[0].st).g;"
    "   float max2 = texture2D(inputMap, gl_TexCoord[0].st + vec2(step, 0.0)).g;"
    "   float max3 = texture2D(inputMap, gl_TexCoord[0].st + vec2(0.0, step)).g;"
    "   float max4 = texture2D(inputMap, gl_TexCoord[0].st + vec2(step, step)).g;"
    "   gl_FragColor = vec4(min(min1, min(min2 , min(min3, min4))), max(max1, max(max2 , max(max3, max4))), 0.0, 0.0);"
    "}";

namespace {
// The mean of the colours summed at a pixel: their sum over the density, as divisor gives it.
std::string colorSplattingSource(const std::string &divisor) {
  return "#version 120\n"
         "uniform sampler2D densityTexture;"
         "uniform sampler2D colorSumTexture;"
         "void main() {"
         "\tfloat d = texture2D(densityTexture, gl_TexCoord[0].st).r;"
         "\tif (d == 0.0) discard;"
         "\tgl_FragColor = texture2D(colorSumTexture, gl_TexCoord[0].st) / " +
         divisor + ";}";
}
} // namespace

const std::string colorSplattingFragmentShaderSrc = colorSplattingSource("ceil(d)");
// Weighted colours: the density is a sum of weights, not a count, and is divided by as it is.
const std::string weightedColorSplattingFragmentShaderSrc = colorSplattingSource("d");

const std::string bumpmappingVertexShader =
    "#version 120\n"
    "uniform vec3 dirToEye;"
    "uniform vec3 dirToLight;"
    "varying vec3 tbnDirToLight;"
    "varying vec3 tbnHalfVector;"
    "varying vec3 tbnDirToEye;"
    "void main(void) {"
    "\tgl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;"
    "\tgl_TexCoord[0] = gl_MultiTexCoord0;"
    "\tvec3 tangent = gl_NormalMatrix * gl_MultiTexCoord3.xyz;"
    "\tvec3 binormal = gl_NormalMatrix * gl_MultiTexCoord4.xyz;"
    "\tvec3 normal = gl_NormalMatrix * gl_Normal;"
    "\tvec3 vertex = vec3(gl_ModelViewMatrix * gl_Vertex);"
    "\ttbnDirToEye.x = dot(dirToEye, tangent);"
    "\ttbnDirToEye.y = dot(dirToEye, binormal);"
    "\ttbnDirToEye.z = dot(dirToEye, normal);"
    "\ttbnDirToLight.x = dot(dirToLight, tangent);"
    "\ttbnDirToLight.y = dot(dirToLight, binormal);"
    "\ttbnDirToLight.z = dot(dirToLight, normal);"
    "\ttbnHalfVector = (tbnDirToEye + tbnDirToLight);"
    "}";

const std::string bumpmappingFragmentShader =
    "#version 120\n"
    "uniform sampler2D normalMap;"
    "uniform sampler2D diffuseMap;"
    "uniform vec4 lightAmbientColor;"
    "uniform vec4 lightDiffuseColor;"
    "uniform vec4 lightSpecularColor;"
    "uniform bool enableSpecular;"
    "uniform float specularExponent;"
    "uniform bool heightToAlpha;"
    "varying vec3 tbnDirToLight;"
    "varying vec3 tbnHalfVector;"
    "varying vec3 tbnDirToEye;"
    "void main(void) {"
    "\tvec3 texCoord = vec3(gl_TexCoord[0].st, 0.0);"
    "\tvec3 h = normalize(tbnHalfVector);"
    "\tvec3 l = normalize(tbnDirToLight);"
    "\tvec4 diffuseColor = texture2D(diffuseMap, texCoord.st);"
    "\tvec3 normal = normalize(texture2D(normalMap, texCoord.st).rgb * 2.0 - 1.0);"
    "\tvec4 ambient = lightAmbientColor * diffuseColor;"
    "\tvec4 diffuse = vec4(0.0);"
    "\tvec4 specular = vec4(0.0);"
    "\tfloat diffuseIntensity = max(dot(normal, l), 0.0);"
    "\tdiffuse = lightDiffuseColor * diffuseColor * diffuseIntensity;"
    "\tfloat height = texture2D(normalMap, texCoord.st).a;"
    "\tif (enableSpecular) {"
    "\t\tfloat specularModifier = max(dot(normal, h), 0.0);"
    "\t\tspecular = lightSpecularColor * pow(specularModifier, specularExponent);"
    "\t}"
    "\tfloat alpha = diffuseColor.a;"
    "\tif (heightToAlpha) alpha = mix(0.0, 1.0, height);"
    "\tgl_FragColor = vec4(clamp(ambient.rgb + diffuse.rgb + specular.rgb, 0.0, 1.0), alpha);"
    "}";

float *generateGaussianKernel(int radius, float sigma) {
  if (radius <= 0) return nullptr;
  const int kernelSize = 2 * radius + 1;
  float *gaussianKernel = new float[kernelSize];
  const float denominator = (sigma + sigma) * sigma;
  if (!(denominator > 0.f)) {
    // The limit of the Gaussian as sigma goes to 0: the field is the density itself.
    for (int i = 0; i < kernelSize; ++i) gaussianKernel[i] = 0.f;
    gaussianKernel[radius] = 1.f;
    return gaussianKernel;
  }
  float gaussianKernelFactor = 0.f;
  for (int k = -radius; k <= radius; ++k) {
    // 64-bit square: a radius beyond 46340 would overflow an int.
    const float e = std::exp(static_cast<float>(-(static_cast<long long>(k) * k)) / denominator);
    gaussianKernel[k + radius] = e;
    gaussianKernelFactor += e;
  }
  for (int i = 0; i < kernelSize; ++i) gaussianKernel[i] /= gaussianKernelFactor;
  return gaussianKernel;
}

std::string generateGaussianKernelConvolutionFragmentShader(int radius) {
  std::ostringstream s;
  s << "#version 120" << "\n";
  s << "uniform float gaussianKernel[" << 2 * radius + 1 << "];" << "\n";
  s << "uniform bool horizontalPass;" << "\n";
  s << "uniform sampler2D densityMap;" << "\n";
  s << "uniform float stepW;" << "\n";
  s << "uniform float stepH;" << "\n";
  s << "void main(void) {" << "\n";
  s << "   vec4 sum = vec4(0.0);" << "\n";
  s << "   int idx = 0;" << "\n";
  s << "   for (int i = " << -radius << " ; i <= " << radius << " ; ++i) {" << "\n";
  s << "\t\tvec2 neighborTexel = vec2(0.0);" << "\n";
  s << "\t\tif (horizontalPass) {" << "\n";
  s << "\t\t\tneighborTexel = gl_TexCoord[0].st + vec2(stepW*float(i), 0.0);" << "\n";
  s << "\t\t} else {" << "\n";
  s << "\t\t\tneighborTexel = gl_TexCoord[0].st + vec2(0.0, stepH*float(i));" << "\n";
  s << "\t\t}" << "\n";
  s << "\t\tvec4 d = texture2D(densityMap, neighborTexel);" << "\n";
  s << "\t\tif (d != vec4(0.0)) {" << "\n";
  s << "\t\t\tsum += (d * gaussianKernel[idx]);" << "\n";
  s << "\t\t}" << "\n";
  s << "\t\t++idx;" << "\n";
  s << "   }" << "\n";
  s << "   gl_FragColor = sum;" << "\n";
  s << "}" << "\n";
  return s.str();
}

std::string generateNormalMapCreationFragmentShaderSourceCode(int filterRadius) {
  const int R = filterRadius;
  std::ostringstream s;
  const auto outerLoop = [&] {
    s << "\tfor (int i = " << -R << "; i <= " << R << "; ++i) {" << "\n";
    s << "\t\tif (i != 0) {" << "\n";
    s << "\t\t\tfor (int j = " << -R << " ; j <= " << R << " ; ++j) {" << "\n";
  };
  const auto closeLoops = [&] {
    s << "\t\t\t\t++idx;" << "\n";
    s << "\t\t\t}" << "\n";
    s << "\t\t}" << "\n";
    s << "\t}" << "\n";
  };
  s << "#version 120" << "\n";
  s << "uniform sampler2D splatTexture;" << "\n";
  s << "uniform float stepWidth;" << "\n";
  s << "uniform float stepHeight;" << "\n";
  s << "uniform float scaleFactor;" << "\n";
  s << "uniform float filter[" << (2 * R + 1) * 2 * R << "];" << "\n";
  s << "float computeAverageRGB(vec3 rgbColor) {" << "\n";
  s << "\treturn (0.3 * rgbColor.r + 0.59 * rgbColor.g + 0.11 * rgbColor.b);" << "\n";
  s << "}" << "\n";
  s << "void main(void) {" << "\n";
  s << "\tvec3 sum = vec3(0.0);" << "\n";
  s << "\tvec3 texelColor = vec3(0.0);" << "\n";
  s << "\tfloat height = 0.0;" << "\n";
  s << "\tint idx = 0;" << "\n";
  outerLoop();
  s << "\t\t\t\tvec2 du = vec2(stepWidth*i, -stepHeight*j);" << "\n";
  s << "\t\t\t\ttexelColor = texture2D(splatTexture, gl_TexCoord[0].st + du).rgb;" << "\n";
  s << "\t\t\t\theight = computeAverageRGB(texelColor);" << "\n";
  s << "\t\t\t\tsum.x += height * filter[idx];" << "\n";
  closeLoops();
  s << "\tidx = 0;" << "\n";
  outerLoop();
  s << "\t\t\t\tvec2 dv = vec2(stepWidth*j, -stepHeight*i);" << "\n";
  s << "\t\t\t\ttexelColor = texture2D(splatTexture, gl_TexCoord[0].st + dv).rgb;" << "\n";
  s << "\t\t\t\theight = computeAverageRGB(texelColor);" << "\n";
  s << "\t\t\t\tsum.y += height * filter[filter.length() - 1 - idx];" << "\n";
  closeLoops();
  s << "\ttexelColor = texture2D(splatTexture, gl_TexCoord[0].st).rgb;" << "\n";
  s << "\theight = computeAverageRGB(texelColor);" << "\n";
  s << "\tsum *= -scaleFactor;" << "\n";
  s << "\tsum.z = 1.0;" << "\n";
  s << "\tsum = normalize(sum);" << "\n";
  s << "\tgl_FragColor = vec4((sum + 1.0) * 0.5, height);" << "\n";
  s << "}" << "\n";
  return s.str();
}

// Blocks of 2R + 1 weights per horizontal offset i (no centre column), in increasing i;
// inside a block the weights go with vertical offsets j = -R..R.
const float sobelFilter3x3[6] = {-1, -2, -1, 1, 2, 1};
const float prewittFilter3x3[6] = {-1, -1, -1, 1, 1, 1};
const float sobelFilter5x5[20] = {-1, -4, -6, -4, -1, -2, -8, -12, -8, -2, 2, 8, 12, 8, 2, 1, 4, 6, 4, 1};
const float prewittFilter5x5[20] = {-1, -1, -1, -1, -1, -2, -2, -2, -2, -2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1};
// sign(i) * (9 - |i| - |j|) / 308, six significant digits.
const float filter9x9[72] = {
    -0.00324675f, -0.00649351f, -0.00974026f, -0.012987f, -0.0162338f, -0.012987f, -0.00974026f, -0.00649351f, -0.00324675f,
    -0.00649351f, -0.00974026f, -0.012987f, -0.0162338f, -0.0194805f, -0.0162338f, -0.012987f, -0.00974026f, -0.00649351f,
    -0.00974026f, -0.012987f, -0.0162338f, -0.0194805f, -0.0227273f, -0.0194805f, -0.0162338f, -0.012987f, -0.00974026f,
    -0.012987f, -0.0162338f, -0.0194805f, -0.0227273f, -0.025974f, -0.0227273f, -0.0194805f, -0.0162338f, -0.012987f,
    0.012987f, 0.0162338f, 0.0194805f, 0.0227273f, 0.025974f, 0.0227273f, 0.0194805f, 0.0162338f, 0.012987f,
    0.00974026f, 0.012987f, 0.0162338f, 0.0194805f, 0.0227273f, 0.0194805f, 0.0162338f, 0.012987f, 0.00974026f,
    0.00649351f, 0.00974026f, 0.012987f, 0.0162338f, 0.0194805f, 0.0162338f, 0.012987f, 0.00974026f, 0.00649351f,
    0.00324675f, 0.00649351f, 0.00974026f, 0.012987f, 0.0162338f, 0.012987f, 0.00974026f, 0.00649351f, 0.00324675f,
};

} // namespace mrv
