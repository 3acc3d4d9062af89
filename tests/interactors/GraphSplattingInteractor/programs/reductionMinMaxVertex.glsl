#version 120
uniform float step;void main() {   gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;   gl_TexCoord[0] = (gl_MultiTexCoord0 - (step / 2.0)) * 2.0 + step / 2.0;}