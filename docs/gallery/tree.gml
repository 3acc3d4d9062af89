graph [
  node [
    id 0
    label "0"
    graphics [
      x -0.0
      y 0.0
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 1
    label "1"
    graphics [
      x 51.115419540587304
      y 85.94890275733452
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 2
    label "2"
    graphics [
      x -99.99164298554373
      y 1.2928004685808057
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 3
    label "3"
    graphics [
      x 48.87622344495644
      y -87.24170322591536
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 4
    label "4"
    graphics [
      x 188.80714571066
      y 65.96864200962153
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 5
    label "5"
    graphics [
      x 102.23083908117461
      y 171.89780551466905
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 6
    label "6"
    graphics [
      x -32.18041332361143
      y 197.39407538809652
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 7
    label "7"
    graphics [
      x -151.53409268882362
      y 130.52746359665085
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 8
    label "8"
    graphics [
      x -199.98328597108747
      y 2.5856009371617
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 9
    label "9"
    graphics [
      x -154.8580771808264
      y -126.56609313657907
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 10
    label "10"
    graphics [
      x -37.27305302183655
      y -196.4961056062724
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 11
    label "11"
    graphics [
      x 97.75244688991287
      y -174.48340645183072
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 12
    label "12"
    graphics [
      x 187.0384905044379
      y -70.82798225151762
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 13
    label "13"
    graphics [
      x 298.39686072198043
      y 30.972786624180443
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 14
    label "14"
    graphics [
      x 283.21071856599
      y 98.9529630144323
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 15
    label "15"
    graphics [
      x 252.75661326574487
      y 161.5985595555563
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 16
    label "16"
    graphics [
      x 208.6763335207326
      y 215.53233592281222
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 17
    label "17"
    graphics [
      x 153.3462586217619
      y 257.8467082720036
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 18
    label "18"
    graphics [
      x 89.74924722829248
      y 286.26049783711835
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 19
    label "19"
    graphics [
      x 21.313830686019056
      y 299.24190986806593
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 20
    label "20"
    graphics [
      x -48.27061998541715
      y 296.0911130821448
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 21
    label "21"
    graphics [
      x -115.25278903905523
      y 276.9779677496371
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 22
    label "22"
    graphics [
      x -176.02165040352534
      y 242.93286848267178
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 23
    label "23"
    graphics [
      x -227.30113903323544
      y 195.79119539497626
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 24
    label "24"
    graphics [
      x -266.3267644229567
      y 138.0943682848757
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 25
    label "25"
    graphics [
      x -290.99464500652306
      y 72.95283803614238
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 26
    label "26"
    graphics [
      x -299.9749289566312
      y 3.878401405742683
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 27
    label "27"
    graphics [
      x -292.7834868410711
      y -65.40512084832764
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 28
    label "28"
    graphics [
      x -269.8080111657279
      y -131.16263610798023
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 29
    label "29"
    graphics [
      x -232.2871157712396
      y -189.8491397048686
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 30
    label "30"
    graphics [
      x -182.24356184024526
      y -238.30082703964896
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 31
    label "31"
    graphics [
      x -122.37521031845505
      y -273.90565510685224
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 32
    label "32"
    graphics [
      x -55.90957953275483
      y -294.7441584094086
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 33
    label "33"
    graphics [
      x 13.57015115721197
      y -299.69292784043205
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 34
    label "34"
    graphics [
      x 82.31831148579026
      y -288.4851739589548
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 35
    label "35"
    graphics [
      x 146.62867033486933
      y -261.72510967774605
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 36
    label "36"
    graphics [
      x 203.03423961277846
      y -220.8553769887907
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 37
    label "37"
    graphics [
      x 248.49418047970894
      y -168.0792737600857
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 38
    label "38"
    graphics [
      x 280.5577357566569
      y -106.24197337727642
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 39
    label "39"
    graphics [
      x 297.4963508793003
      y -38.677140709988436
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 40
    label "40"
    graphics [
      x 399.866293355875
      y 10.34153943247042
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 41
    label "41"
    graphics [
      x 397.8624809626406
      y 41.2970488322406
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 42
    label "42"
    graphics [
      x 393.46587679464045
      y 72.00419292114053
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 43
    label "43"
    graphics [
      x 386.7029225466648
      y 102.27829532148142
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 44
    label "44"
    graphics [
      x 377.61429142132
      y 131.9372840192431
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 45
    label "45"
    graphics [
      x 366.25464351560237
      y 160.80278636658954
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 46
    label "46"
    graphics [
      x 352.6922970886432
      y 188.70120183596143
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 47
    label "47"
    graphics [
      x 337.0088176876598
      y 215.46474607407507
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 48
    label "48"
    graphics [
      x 319.2985276031572
      y 240.9324599767658
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 49
    label "49"
    graphics [
      x 299.6679386035744
      y 264.9511777159791
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 50
    label "50"
    graphics [
      x 278.2351113609768
      y 287.376447897083
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 51
    label "51"
    graphics [
      x 255.12894542028243
      y 308.0734023065518
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 52
    label "52"
    graphics [
      x 230.48840398223214
      y 326.91756702527226
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 53
    label "53"
    graphics [
      x 204.46167816234922
      y 343.7956110293381
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 54
    label "54"
    graphics [
      x 177.20529575213416
      y 358.60602777616367
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 55
    label "55"
    graphics [
      x 148.88317984250796
      y 371.2597456767747
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 56
    label "56"
    graphics [
      x 119.66566297105663
      y 381.68066378282447
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 57
    label "57"
    graphics [
      x 89.72846272210701
      y 389.80610946665195
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 58
    label "58"
    graphics [
      x 59.25162494049959
      y 395.5872153418388
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 59
    label "59"
    graphics [
      x 28.418440914691985
      y 398.9892131574213
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 60
    label "60"
    graphics [
      x -2.58565495861565
      y 399.99164289824233
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 61
    label "61"
    graphics [
      x -33.57420039876268
      y 398.5884758338903
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 62
    label "62"
    graphics [
      x -64.36082664722286
      y 394.78815077619305
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 63
    label "63"
    graphics [
      x -94.76037931124768
      y 388.6135233272106
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 64
    label "64"
    graphics [
      x -124.59003190416979
      y 380.10172842295515
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 65
    label "65"
    graphics [
      x -153.67038538540706
      y 369.3039569995162
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 66
    label "66"
    graphics [
      x -181.8265470874002
      y 356.2851481247477
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 67
    label "67"
    graphics [
      x -208.88918254069551
      y 341.1235984470731
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 68
    label "68"
    graphics [
      x -234.69553387136713
      y 323.910491310229
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 69
    label "69"
    graphics [
      x -259.09039864602346
      y 304.74934836590654
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 70
    label "70"
    graphics [
      x -281.92706327750244
      y 283.75540698235716
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 71
    label "71"
    graphics [
      x -303.06818537764724
      y 261.0549271933017
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 72
    label "72"
    graphics [
      x -322.3866197505897
      y 236.7844323552304
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 73
    label "73"
    graphics [
      x -339.766183058919
      y 211.08988807987257
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 74
    label "74"
    graphics [
      x -355.10235256394236
      y 184.12582437983428
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 75
    label "75"
    graphics [
      x -368.3028947377353
      y 156.05440630691817
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 76
    label "76"
    graphics [
      x -379.2884199664306
      y 127.04445867242131
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 77
    label "77"
    graphics [
      x -387.99286000869745
      y 97.27045071485651
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 78
    label "78"
    graphics [
      x -394.3638653379186
      y 66.91144682142213
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 79
    label "79"
    graphics [
      x -398.36311997840374
      y 36.15002961370742
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 80
    label "80"
    graphics [
      x -399.96657194217494
      y 5.1712018743234
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 81
    label "81"
    graphics [
      x -399.16457788045284
      y -25.838726081598896
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 82
    label "82"
    graphics [
      x -395.9619610798908
      y -56.69325689856819
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 83
    label "83"
    graphics [
      x -390.3779824547615
      y -87.20682779777019
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 84
    label "84"
    graphics [
      x -382.44622470955187
      y -117.1959265734563
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 85
    label "85"
    graphics [
      x -372.21439036862733
      y -146.4801952569394
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 86
    label "86"
    graphics [
      x -359.7440148876373
      y -174.88351481064015
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 87
    label "87"
    graphics [
      x -345.1100965720435
      y -202.23506432870343
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 88
    label "88"
    graphics [
      x -328.4006455284874
      y -228.37034837402334
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 89
    label "89"
    graphics [
      x -309.7161543616528
      y -253.13218627315814
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 90
    label "90"
    graphics [
      x -289.1689937999172
      y -276.37165741939504
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 91
    label "91"
    graphics [
      x -266.882736884568
      y -297.94899689880225
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 92
    label "92"
    graphics [
      x -242.99141578699368
      y -317.7344360528653
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 93
    label "93"
    graphics [
      x -217.6387157234333
      y -335.60898292246975
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 94
    label "94"
    graphics [
      x -190.97711081517986
      y -351.4651378795435
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 95
    label "95"
    graphics [
      x -163.16694709127339
      y -365.20754014246967
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 96
    label "96"
    graphics [
      x -134.37547814861682
      y -376.75354128704697
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 97
    label "97"
    graphics [
      x -104.77585926916264
      y -386.03370230383854
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 98
    label "98"
    graphics [
      x -74.5461060436731
      y -392.9922112125448
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 99
    label "99"
    graphics [
      x -43.86802376501255
      y -397.58721872181997
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 100
    label "100"
    graphics [
      x -12.926114029724173
      y -399.7910899158341
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 101
    label "101"
    graphics [
      x 18.093534876282273
      y -399.59057045390944
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 102
    label "102"
    graphics [
      x 49.00436713457825
      y -396.9868662836838
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 103
    label "103"
    graphics [
      x 79.62048136285628
      y -391.99563638840044
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 104
    label "104"
    graphics [
      x 109.75774864772035
      y -384.6468986119397
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 105
    label "105"
    graphics [
      x 139.23491991763595
      y -374.9848491279741
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 106
    label "106"
    graphics [
      x 167.87471599617172
      y -363.06759663897947
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 107
    label "107"
    graphics [
      x 195.50489377982575
      y -348.96681290366143
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 108
    label "108"
    graphics [
      x 221.95928212831853
      y -332.76730169456476
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 109
    label "109"
    graphics [
      x 247.0787812373826
      y -314.56648877820663
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 110
    label "110"
    graphics [
      x 270.7123194837046
      y -294.4738359850543
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 111
    label "111"
    graphics [
      x 292.7177619874449
      y -272.6101828931956
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 112
    label "112"
    graphics [
      x 312.96276542812774
      y -249.10702008489983
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 113
    label "113"
    graphics [
      x 331.3255739729453
      y -224.10569834678094
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 114
    label "114"
    graphics [
      x 347.6957515306593
      y -197.75657856953833
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 115
    label "115"
    graphics [
      x 361.97484592725016
      y -170.21812745986688
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 116
    label "116"
    graphics [
      x 374.0769810088758
      y -141.65596450303525
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 117
    label "117"
    graphics [
      x 383.9293731111647
      y -112.24186590781574
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 118
    label "118"
    graphics [
      x 391.47276878873765
      y -82.15273152415303
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 119
    label "119"
    graphics [
      x 396.6618011724004
      y -51.569520946651245
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 120
    label "120"
    graphics [
      x 399.46526281083334
      y -20.67616520227769
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 121
    label "121"
    graphics [
      x 500.0
      y 0.0
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 122
    label "122"
    graphics [
      x 499.83286669484374
      y 12.926924290588023
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 123
    label "123"
    graphics [
      x 499.3315785135416
      y 25.84520650284728
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 124
    label "124"
    graphics [
      x 498.496470583896
      y 38.746210335965465
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 125
    label "125"
    graphics [
      x 497.3281012033007
      y 51.62131104030074
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 126
    label "126"
    graphics [
      x 495.8272514655005
      y 64.46190118331334
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 127
    label "127"
    graphics [
      x 493.9949247384045
      y 77.25939640392023
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 128
    label "128"
    graphics [
      x 491.8323459933006
      y 90.00524115142568
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 129
    label "129"
    graphics [
      x 489.3409609859221
      y 102.690914405191
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 130
    label "130"
    graphics [
      x 486.5224352899119
      y 115.30793537122008
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 131
    label "131"
    graphics [
      x 483.378653183331
      y 127.84786915185181
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 132
    label "132"
    graphics [
      x 479.911716388956
      y 140.30233238476936
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 133
    label "133"
    graphics [
      x 476.1239426692077
      y 152.66299884755654
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 134
    label "134"
    graphics [
      x 472.01786427665
      y 164.92160502405386
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 135
    label "135"
    graphics [
      x 467.59622626109484
      y 177.0699556287938
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 136
    label "136"
    graphics [
      x 462.8619846344452
      y 189.0999290858212
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 137
    label "137"
    graphics [
      x 457.81830439450295
      y 201.00348295823696
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 138
    label "138"
    graphics [
      x 452.46855740906267
      y 212.7726593248337
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 139
    label "139"
    graphics [
      x 446.81632016170613
      y 224.39959010023108
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 140
    label "140"
    graphics [
      x 440.865371360804
      y 235.87650229495176
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 141
    label "141"
    graphics [
      x 434.6196894133239
      y 247.19572321192342
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 142
    label "142"
    graphics [
      x 428.08344976513325
      y 258.34968557593146
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 143
    label "143"
    graphics [
      x 421.26102210957475
      y 269.33093259259385
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 144
    label "144"
    graphics [
      x 414.1569674661815
      y 280.13212293347624
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 145
    label "145"
    graphics [
      x 406.7760351314838
      y 290.7460356440133
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 146
    label "146"
    graphics [
      x 399.12315950394645
      y 301.1655749709573
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 147
    label "147"
    graphics [
      x 391.2034567851599
      y 311.3837751061246
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 148
    label "148"
    graphics [
      x 383.022221559489
      y 321.3938048432696
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 149
    label "149"
    graphics [
      x 374.58492325446804
      y 331.18897214497395
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 150
    label "150"
    graphics [
      x 365.89720248430604
      y 340.7627286164946
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 151
    label "151"
    graphics [
      x 356.96486727894955
      y 350.1086738835842
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 152
    label "152"
    graphics [
      x 347.793889201221
      y 359.2205598713537
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 153
    label "153"
    graphics [
      x 338.390399354631
      y 368.09229498131765
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 154
    label "154"
    graphics [
      x 328.7606842845318
      y 376.7179481638304
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 155
    label "155"
    graphics [
      x 318.911181775353
      y 385.0917528831899
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 156
    label "156"
    graphics [
      x 308.84847654672853
      y 393.20811097275816
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 157
    label "157"
    graphics [
      x 298.5792958513931
      y 401.0615963775219
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 158
    label "158"
    graphics [
      x 288.11050497779013
      y 408.6469587815903
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 159
    label "159"
    graphics [
      x 277.44910266039847
      y 415.95912711820574
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 160
    label "160"
    graphics [
      x 266.6022164008457
      y 422.99321295992047
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 161
    label "161"
    graphics [
      x 255.57709770293653
      y 429.7445137866726
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 162
    label "162"
    graphics [
      x 244.38111722478212
      y 436.2085161295768
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 163
    label "163"
    graphics [
      x 233.02175985126937
      y 442.38089858832893
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 164
    label "164"
    graphics [
      x 221.5066196901677
      y 448.2575347202046
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 165
    label "165"
    graphics [
      x 209.84339499521465
      y 453.83449579872433
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 166
    label "166"
    graphics [
      x 198.03988301957844
      y 459.108053440137
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 167
    label "167"
    graphics [
      x 186.10397480313506
      y 464.07468209596834
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 168
    label "168"
    graphics [
      x 174.04364989704527
      y 468.7310614099675
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 169
    label "169"
    graphics [
      x 161.86697102916057
      y 473.0740784378752
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 170
    label "170"
    graphics [
      x 149.58207871382086
      y 477.1008297285305
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 171
    label "171"
    graphics [
      x 137.19718580965073
      y 480.80862326492456
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 172
    label "172"
    graphics [
      x 124.72057202899069
      y 484.19498026390295
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 173
    label "173"
    graphics [
      x 112.16057840263377
      y 487.25763683331496
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 174
    label "174"
    graphics [
      x 99.52560170357026
      y 489.99454548550057
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 175
    label "175"
    graphics [
      x 86.82408883346521
      y 492.403876506104
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 176
    label "176"
    graphics [
      x 74.06453117562438
      y 494.48401917729853
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 177
    label "177"
    graphics [
      x 61.255458918222715
      y 496.2335828546048
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 178
    label "178"
    graphics [
      x 48.40543535158958
      y 497.6513978965829
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 179
    label "179"
    graphics [
      x 35.52305114336498
      y 498.73651644677665
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 180
    label "180"
    graphics [
      x 22.616918595353184
      y 499.48821306738677
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 181
    label "181"
    graphics [
      x 9.695665885912328
      y 499.9059852242507
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 182
    label "182"
    graphics [
      x -3.232068698269562
      y 499.9895536228029
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 183
    label "183"
    graphics [
      x -16.157642537155205
      y 499.73886239479265
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 184
    label "184"
    graphics [
      x -29.072414455237887
      y 499.1540791356341
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 185
    label "185"
    graphics [
      x -41.96775049845335
      y 498.23559479236286
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 186
    label "186"
    graphics [
      x -54.835029706265686
      y 496.98402340227494
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 187
    label "187"
    graphics [
      x -67.66564987506553
      y 495.4002016824227
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 188
    label "188"
    graphics [
      x -80.45103330902859
      y 493.4851884702413
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 189
    label "189"
    graphics [
      x -93.18263255459105
      y 491.2402640156811
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 190
    label "190"
    graphics [
      x -105.85193611470535
      y 488.6669291253178
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 191
    label "191"
    graphics [
      x -118.45047413905948
      y 485.7669041590133
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 192
    label "192"
    graphics [
      x -130.96982408645297
      y 482.5421278797982
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 193
    label "193"
    graphics [
      x -143.40161635554512
      y 478.99475615774446
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 194
    label "194"
    graphics [
      x -155.73753988021224
      y 475.127160528694
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 195
    label "195"
    graphics [
      x -167.96934768577108
      y 470.94192660880867
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 196
    label "196"
    graphics [
      x -180.0888624023552
      y 466.44185236600026
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 197
    label "197"
    graphics [
      x -192.08798173175873
      y 461.62994624939523
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 198
    label "198"
    graphics [
      x -203.95868386409182
      y 456.509425178087
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 199
    label "199"
    graphics [
      x -215.69303284062664
      y 451.0837123905189
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 200
    label "200"
    graphics [
      x -227.28318385925024
      y 445.35643515593466
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 201
    label "201"
    graphics [
      x -238.72138851897452
      y 439.3314223494295
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 202
    label "202"
    graphics [
      x -249.9999999999999
      y 433.01270189221935
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 203
    label "203"
    graphics [
      x -261.11147817586914
      y 426.4044980588415
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 204
    label "204"
    graphics [
      x -272.04839465429137
      y 419.51122865308736
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 205
    label "205"
    graphics [
      x -282.8034377432694
      y 412.33750205455334
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 206
    label "206"
    graphics [
      x -293.3694173392089
      y 404.8881141377863
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 207
    label "207"
    graphics [
      x -303.73926973374165
      y 397.168045066082
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 208
    label "208"
    graphics [
      x -313.90606233604916
      y 389.18245596208004
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 209
    label "209"
    graphics [
      x -323.86299830752927
      y 380.9366854573832
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 210
    label "210"
    graphics [
      x -333.60342110570986
      y 372.4362461235029
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 211
    label "211"
    graphics [
      x -343.12081893436675
      y 363.68682078652444
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 212
    label "212"
    graphics [
      x -352.40882909687804
      y 354.6942587279465
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 213
    label "213"
    graphics [
      x -361.46124224989626
      y 345.464571774244
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 214
    label "214"
    graphics [
      x -370.2720065545022
      y 336.00393027776124
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 215
    label "215"
    graphics [
      x -378.83523172205895
      y 326.3186589916273
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 216
    label "216"
    graphics [
      x -387.1451929520662
      y 316.41523284144745
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 217
    label "217"
    graphics [
      x -395.1963347593796
      y 306.3002725966015
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 218
    label "218"
    graphics [
      x -402.98327468823715
      y 295.980540444038
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 219
    label "219"
    graphics [
      x -410.5008069106092
      y 285.4629354675293
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 220
    label "220"
    graphics [
      x -417.7439057064683
      y 274.7544890354029
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 221
    label "221"
    graphics [
      x -424.70772882364867
      y 263.8623600998409
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 222
    label "222"
    graphics [
      x -431.3876207150543
      y 252.7938304108794
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 223
    label "223"
    graphics [
      x -437.7791156510454
      y 241.5562996483193
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 224
    label "224"
    graphics [
      x -443.8779407049279
      y 230.15728047479305
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 225
    label "225"
    graphics [
      x -449.6800186095466
      y 218.6043935133003
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 226
    label "226"
    graphics [
      x -455.18147048307327
      y 206.90536225256963
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 227
    label "227"
    graphics [
      x -460.37861842216915
      y 195.06800788364748
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 228
    label "228"
    graphics [
      x -465.26798796078424
      y 183.10024407117413
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 229
    label "229"
    graphics [
      x -469.84631039295414
      y 171.01007166283443
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 230
    label "230"
    graphics [
      x -474.1105249580382
      y 158.80557334052685
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 231
    label "231"
    graphics [
      x -478.05778088693984
      y 146.49490821682028
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 232
    label "232"
    graphics [
      x -481.68543930794016
      y 134.08630638031877
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 233
    label "233"
    graphics [
      x -484.9910750108717
      y 121.58806339357085
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 234
    label "234"
    graphics [
      x -487.9724780684518
      y 109.00853474721308
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 235
    label "235"
    graphics [
      x -490.62765531369234
      y 96.35613027404492
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 236
    label "236"
    graphics [
      x -492.95483167239826
      y 83.63930852677765
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 237
    label "237"
    graphics [
      x -494.9524513498635
      y 70.86657112321014
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 238
    label "238"
    graphics [
      x -496.6191788709715
      y 58.04645706261518
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 239
    label "239"
    graphics [
      x -497.95389997300464
      y 45.18753701713405
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 240
    label "240"
    graphics [
      x -498.955722350566
      y 32.29840760199896
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 241
    label "241"
    graphics [
      x -499.623976252115
      y 19.38768562840864
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 242
    label "242"
    graphics [
      x -499.95821492771864
      y 6.46400234290425
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 243
    label "243"
    graphics [
      x -499.9582149277187
      y -6.464002342904128
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 244
    label "244"
    graphics [
      x -499.623976252115
      y -19.387685628408295
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 245
    label "245"
    graphics [
      x -498.9557223505661
      y -32.29840760199862
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 246
    label "246"
    graphics [
      x -497.95389997300464
      y -45.187537017133934
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 247
    label "247"
    graphics [
      x -496.6191788709715
      y -58.04645706261506
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 248
    label "248"
    graphics [
      x -494.9524513498635
      y -70.86657112321024
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 249
    label "249"
    graphics [
      x -492.9548316723983
      y -83.63930852677754
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 250
    label "250"
    graphics [
      x -490.62765531369234
      y -96.3561302740448
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 251
    label "251"
    graphics [
      x -487.97247806845184
      y -109.00853474721274
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 252
    label "252"
    graphics [
      x -484.99107501087167
      y -121.58806339357095
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 253
    label "253"
    graphics [
      x -481.68543930794016
      y -134.08630638031863
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 254
    label "254"
    graphics [
      x -478.05778088693984
      y -146.49490821682036
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 255
    label "255"
    graphics [
      x -474.1105249580383
      y -158.80557334052654
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 256
    label "256"
    graphics [
      x -469.8463103929542
      y -171.01007166283432
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 257
    label "257"
    graphics [
      x -465.2679879607843
      y -183.10024407117405
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 258
    label "258"
    graphics [
      x -460.37861842216915
      y -195.0680078836476
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 259
    label "259"
    graphics [
      x -455.1814704830733
      y -206.90536225256952
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 260
    label "260"
    graphics [
      x -449.68001860954666
      y -218.60439351330018
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 261
    label "261"
    graphics [
      x -443.877940704928
      y -230.15728047479274
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 262
    label "262"
    graphics [
      x -437.7791156510456
      y -241.556299648319
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 263
    label "263"
    graphics [
      x -431.38762071505425
      y -252.7938304108795
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 264
    label "264"
    graphics [
      x -424.7077288236487
      y -263.86236009984077
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 265
    label "265"
    graphics [
      x -417.74390570646824
      y -274.754489035403
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 266
    label "266"
    graphics [
      x -410.50080691060936
      y -285.46293546752895
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 267
    label "267"
    graphics [
      x -402.9832746882372
      y -295.9805404440379
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 268
    label "268"
    graphics [
      x -395.1963347593796
      y -306.3002725966014
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 269
    label "269"
    graphics [
      x -387.14519295206617
      y -316.4152328414475
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 270
    label "270"
    graphics [
      x -378.835231722059
      y -326.31865899162716
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 271
    label "271"
    graphics [
      x -370.2720065545023
      y -336.0039302777612
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 272
    label "272"
    graphics [
      x -361.4612422498965
      y -345.4645717742438
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 273
    label "273"
    graphics [
      x -352.4088290968781
      y -354.69425872794636
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 274
    label "274"
    graphics [
      x -343.1208189343668
      y -363.6868207865243
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 275
    label "275"
    graphics [
      x -333.6034211057098
      y -372.43624612350294
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 276
    label "276"
    graphics [
      x -323.86299830752955
      y -380.93668545738296
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 277
    label "277"
    graphics [
      x -313.90606233604944
      y -389.18245596207987
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 278
    label "278"
    graphics [
      x -303.7392697337421
      y -397.1680450660816
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 279
    label "279"
    graphics [
      x -293.36941733920895
      y -404.88811413778626
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 280
    label "280"
    graphics [
      x -282.8034377432695
      y -412.3375020545532
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 281
    label "281"
    graphics [
      x -272.04839465429126
      y -419.5112286530874
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 282
    label "282"
    graphics [
      x -261.11147817586925
      y -426.40449805884145
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 283
    label "283"
    graphics [
      x -250.00000000000023
      y -433.0127018922192
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 284
    label "284"
    graphics [
      x -238.7213885189748
      y -439.3314223494293
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 285
    label "285"
    graphics [
      x -227.28318385925036
      y -445.3564351559346
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 286
    label "286"
    graphics [
      x -215.69303284062693
      y -451.08371239051877
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 287
    label "287"
    graphics [
      x -203.95868386409174
      y -456.50942517808704
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 288
    label "288"
    graphics [
      x -192.08798173175884
      y -461.6299462493952
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 289
    label "289"
    graphics [
      x -180.088862402355
      y -466.4418523660003
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 290
    label "290"
    graphics [
      x -167.96934768577103
      y -470.9419266088087
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 291
    label "291"
    graphics [
      x -155.73753988021235
      y -475.12716052869393
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 292
    label "292"
    graphics [
      x -143.40161635554531
      y -478.9947561577444
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 293
    label "293"
    graphics [
      x -130.96982408645331
      y -482.54212787979816
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 294
    label "294"
    graphics [
      x -118.45047413905961
      y -485.7669041590132
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 295
    label "295"
    graphics [
      x -105.85193611470558
      y -488.6669291253177
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 296
    label "296"
    graphics [
      x -93.1826325545914
      y -491.2402640156811
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 297
    label "297"
    graphics [
      x -80.45103330902914
      y -493.4851884702412
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 298
    label "298"
    graphics [
      x -67.66564987506533
      y -495.4002016824227
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 299
    label "299"
    graphics [
      x -54.83502970626569
      y -496.98402340227494
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 300
    label "300"
    graphics [
      x -41.96775049845347
      y -498.23559479236286
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 301
    label "301"
    graphics [
      x -29.072414455238118
      y -499.1540791356341
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 302
    label "302"
    graphics [
      x -16.157642537155215
      y -499.73886239479265
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 303
    label "303"
    graphics [
      x -3.2320686982696847
      y -499.9895536228029
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 304
    label "304"
    graphics [
      x 9.695665885911984
      y -499.90598522425074
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 305
    label "305"
    graphics [
      x 22.61691859535284
      y -499.48821306738677
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 306
    label "306"
    graphics [
      x 35.523051143364974
      y -498.73651644677665
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 307
    label "307"
    graphics [
      x 48.405435351589354
      y -497.6513978965829
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 308
    label "308"
    graphics [
      x 61.255458918222814
      y -496.2335828546048
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 309
    label "309"
    graphics [
      x 74.06453117562437
      y -494.48401917729853
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 310
    label "310"
    graphics [
      x 86.82408883346541
      y -492.403876506104
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 311
    label "311"
    graphics [
      x 99.52560170357036
      y -489.9945454855005
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 312
    label "312"
    graphics [
      x 112.16057840263376
      y -487.25763683331496
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 313
    label "313"
    graphics [
      x 124.72057202899046
      y -484.194980263903
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 314
    label "314"
    graphics [
      x 137.19718580965042
      y -480.8086232649247
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 315
    label "315"
    graphics [
      x 149.58207871382075
      y -477.1008297285306
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 316
    label "316"
    graphics [
      x 161.86697102916034
      y -473.0740784378753
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 317
    label "317"
    graphics [
      x 174.04364989704493
      y -468.7310614099676
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 318
    label "318"
    graphics [
      x 186.10397480313455
      y -464.0746820959685
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 319
    label "319"
    graphics [
      x 198.03988301957864
      y -459.10805344013687
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 320
    label "320"
    graphics [
      x 209.84339499521465
      y -453.83449579872433
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 321
    label "321"
    graphics [
      x 221.50661969016758
      y -448.2575347202046
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 322
    label "322"
    graphics [
      x 233.02175985126925
      y -442.380898588329
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 323
    label "323"
    graphics [
      x 244.3811172247822
      y -436.20851612957676
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 324
    label "324"
    graphics [
      x 255.57709770293653
      y -429.7445137866726
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 325
    label "325"
    graphics [
      x 266.60221640084546
      y -422.99321295992064
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 326
    label "326"
    graphics [
      x 277.4491026603982
      y -415.95912711820597
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 327
    label "327"
    graphics [
      x 288.11050497778973
      y -408.64695878159057
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 328
    label "328"
    graphics [
      x 298.57929585139294
      y -401.061596377522
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 329
    label "329"
    graphics [
      x 308.8484765467286
      y -393.20811097275805
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 330
    label "330"
    graphics [
      x 318.911181775353
      y -385.0917528831899
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 331
    label "331"
    graphics [
      x 328.7606842845317
      y -376.7179481638305
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 332
    label "332"
    graphics [
      x 338.3903993546311
      y -368.0922949813176
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 333
    label "333"
    graphics [
      x 347.79388920122096
      y -359.22055987135377
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 334
    label "334"
    graphics [
      x 356.9648672789494
      y -350.10867388358434
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 335
    label "335"
    graphics [
      x 365.89720248430586
      y -340.7627286164948
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 336
    label "336"
    graphics [
      x 374.58492325446804
      y -331.18897214497395
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 337
    label "337"
    graphics [
      x 383.0222215594889
      y -321.3938048432698
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 338
    label "338"
    graphics [
      x 391.2034567851597
      y -311.3837751061248
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 339
    label "339"
    graphics [
      x 399.12315950394617
      y -301.1655749709577
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 340
    label "340"
    graphics [
      x 406.776035131484
      y -290.7460356440131
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 341
    label "341"
    graphics [
      x 414.1569674661816
      y -280.1321229334762
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 342
    label "342"
    graphics [
      x 421.26102210957475
      y -269.3309325925939
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 343
    label "343"
    graphics [
      x 428.0834497651332
      y -258.3496855759316
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 344
    label "344"
    graphics [
      x 434.61968941332395
      y -247.1957232119233
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 345
    label "345"
    graphics [
      x 440.865371360804
      y -235.87650229495176
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 346
    label "346"
    graphics [
      x 446.8163201617061
      y -224.39959010023122
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 347
    label "347"
    graphics [
      x 452.46855740906256
      y -212.772659324834
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 348
    label "348"
    graphics [
      x 457.8183043945028
      y -201.00348295823736
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 349
    label "349"
    graphics [
      x 462.86198463444515
      y -189.09992908582137
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 350
    label "350"
    graphics [
      x 467.5962262610948
      y -177.06995562879405
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 351
    label "351"
    graphics [
      x 472.01786427665
      y -164.92160502405386
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 352
    label "352"
    graphics [
      x 476.1239426692076
      y -152.66299884755668
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 353
    label "353"
    graphics [
      x 479.911716388956
      y -140.30233238476924
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 354
    label "354"
    graphics [
      x 483.378653183331
      y -127.84786915185181
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 355
    label "355"
    graphics [
      x 486.5224352899119
      y -115.30793537122022
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 356
    label "356"
    graphics [
      x 489.34096098592204
      y -102.69091440519128
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 357
    label "357"
    graphics [
      x 491.8323459933006
      y -90.00524115142566
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 358
    label "358"
    graphics [
      x 493.99492473840445
      y -77.25939640392038
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 359
    label "359"
    graphics [
      x 495.8272514655005
      y -64.46190118331361
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 360
    label "360"
    graphics [
      x 497.32810120330066
      y -51.62131104030116
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 361
    label "361"
    graphics [
      x 498.496470583896
      y -38.74621033596604
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 362
    label "362"
    graphics [
      x 499.3315785135417
      y -25.845206502847113
      w 4.0
      h 4.0
    ]
  ]
  node [
    id 363
    label "363"
    graphics [
      x 499.83286669484374
      y -12.926924290588
      w 4.0
      h 4.0
    ]
  ]
  edge [
    source 0
    target 1
  ]
  edge [
    source 0
    target 2
  ]
  edge [
    source 0
    target 3
  ]
  edge [
    source 1
    target 4
  ]
  edge [
    source 1
    target 5
  ]
  edge [
    source 1
    target 6
  ]
  edge [
    source 2
    target 7
  ]
  edge [
    source 2
    target 8
  ]
  edge [
    source 2
    target 9
  ]
  edge [
    source 3
    target 10
  ]
  edge [
    source 3
    target 11
  ]
  edge [
    source 3
    target 12
  ]
  edge [
    source 4
    target 13
  ]
  edge [
    source 4
    target 14
  ]
  edge [
    source 4
    target 15
  ]
  edge [
    source 5
    target 16
  ]
  edge [
    source 5
    target 17
  ]
  edge [
    source 5
    target 18
  ]
  edge [
    source 6
    target 19
  ]
  edge [
    source 6
    target 20
  ]
  edge [
    source 6
    target 21
  ]
  edge [
    source 7
    target 22
  ]
  edge [
    source 7
    target 23
  ]
  edge [
    source 7
    target 24
  ]
  edge [
    source 8
    target 25
  ]
  edge [
    source 8
    target 26
  ]
  edge [
    source 8
    target 27
  ]
  edge [
    source 9
    target 28
  ]
  edge [
    source 9
    target 29
  ]
  edge [
    source 9
    target 30
  ]
  edge [
    source 10
    target 31
  ]
  edge [
    source 10
    target 32
  ]
  edge [
    source 10
    target 33
  ]
  edge [
    source 11
    target 34
  ]
  edge [
    source 11
    target 35
  ]
  edge [
    source 11
    target 36
  ]
  edge [
    source 12
    target 37
  ]
  edge [
    source 12
    target 38
  ]
  edge [
    source 12
    target 39
  ]
  edge [
    source 13
    target 40
  ]
  edge [
    source 13
    target 41
  ]
  edge [
    source 13
    target 42
  ]
  edge [
    source 14
    target 43
  ]
  edge [
    source 14
    target 44
  ]
  edge [
    source 14
    target 45
  ]
  edge [
    source 15
    target 46
  ]
  edge [
    source 15
    target 47
  ]
  edge [
    source 15
    target 48
  ]
  edge [
    source 16
    target 49
  ]
  edge [
    source 16
    target 50
  ]
  edge [
    source 16
    target 51
  ]
  edge [
    source 17
    target 52
  ]
  edge [
    source 17
    target 53
  ]
  edge [
    source 17
    target 54
  ]
  edge [
    source 18
    target 55
  ]
  edge [
    source 18
    target 56
  ]
  edge [
    source 18
    target 57
  ]
  edge [
    source 19
    target 58
  ]
  edge [
    source 19
    target 59
  ]
  edge [
    source 19
    target 60
  ]
  edge [
    source 20
    target 61
  ]
  edge [
    source 20
    target 62
  ]
  edge [
    source 20
    target 63
  ]
  edge [
    source 21
    target 64
  ]
  edge [
    source 21
    target 65
  ]
  edge [
    source 21
    target 66
  ]
  edge [
    source 22
    target 67
  ]
  edge [
    source 22
    target 68
  ]
  edge [
    source 22
    target 69
  ]
  edge [
    source 23
    target 70
  ]
  edge [
    source 23
    target 71
  ]
  edge [
    source 23
    target 72
  ]
  edge [
    source 24
    target 73
  ]
  edge [
    source 24
    target 74
  ]
  edge [
    source 24
    target 75
  ]
  edge [
    source 25
    target 76
  ]
  edge [
    source 25
    target 77
  ]
  edge [
    source 25
    target 78
  ]
  edge [
    source 26
    target 79
  ]
  edge [
    source 26
    target 80
  ]
  edge [
    source 26
    target 81
  ]
  edge [
    source 27
    target 82
  ]
  edge [
    source 27
    target 83
  ]
  edge [
    source 27
    target 84
  ]
  edge [
    source 28
    target 85
  ]
  edge [
    source 28
    target 86
  ]
  edge [
    source 28
    target 87
  ]
  edge [
    source 29
    target 88
  ]
  edge [
    source 29
    target 89
  ]
  edge [
    source 29
    target 90
  ]
  edge [
    source 30
    target 91
  ]
  edge [
    source 30
    target 92
  ]
  edge [
    source 30
    target 93
  ]
  edge [
    source 31
    target 94
  ]
  edge [
    source 31
    target 95
  ]
  edge [
    source 31
    target 96
  ]
  edge [
    source 32
    target 97
  ]
  edge [
    source 32
    target 98
  ]
  edge [
    source 32
    target 99
  ]
  edge [
    source 33
    target 100
  ]
  edge [
    source 33
    target 101
  ]
  edge [
    source 33
    target 102
  ]
  edge [
    source 34
    target 103
  ]
  edge [
    source 34
    target 104
  ]
  edge [
    source 34
    target 105
  ]
  edge [
    source 35
    target 106
  ]
  edge [
    source 35
    target 107
  ]
  edge [
    source 35
    target 108
  ]
  edge [
    source 36
    target 109
  ]
  edge [
    source 36
    target 110
  ]
  edge [
    source 36
    target 111
  ]
  edge [
    source 37
    target 112
  ]
  edge [
    source 37
    target 113
  ]
  edge [
    source 37
    target 114
  ]
  edge [
    source 38
    target 115
  ]
  edge [
    source 38
    target 116
  ]
  edge [
    source 38
    target 117
  ]
  edge [
    source 39
    target 118
  ]
  edge [
    source 39
    target 119
  ]
  edge [
    source 39
    target 120
  ]
  edge [
    source 40
    target 121
  ]
  edge [
    source 40
    target 122
  ]
  edge [
    source 40
    target 123
  ]
  edge [
    source 41
    target 124
  ]
  edge [
    source 41
    target 125
  ]
  edge [
    source 41
    target 126
  ]
  edge [
    source 42
    target 127
  ]
  edge [
    source 42
    target 128
  ]
  edge [
    source 42
    target 129
  ]
  edge [
    source 43
    target 130
  ]
  edge [
    source 43
    target 131
  ]
  edge [
    source 43
    target 132
  ]
  edge [
    source 44
    target 133
  ]
  edge [
    source 44
    target 134
  ]
  edge [
    source 44
    target 135
  ]
  edge [
    source 45
    target 136
  ]
  edge [
    source 45
    target 137
  ]
  edge [
    source 45
    target 138
  ]
  edge [
    source 46
    target 139
  ]
  edge [
    source 46
    target 140
  ]
  edge [
    source 46
    target 141
  ]
  edge [
    source 47
    target 142
  ]
  edge [
    source 47
    target 143
  ]
  edge [
    source 47
    target 144
  ]
  edge [
    source 48
    target 145
  ]
  edge [
    source 48
    target 146
  ]
  edge [
    source 48
    target 147
  ]
  edge [
    source 49
    target 148
  ]
  edge [
    source 49
    target 149
  ]
  edge [
    source 49
    target 150
  ]
  edge [
    source 50
    target 151
  ]
  edge [
    source 50
    target 152
  ]
  edge [
    source 50
    target 153
  ]
  edge [
    source 51
    target 154
  ]
  edge [
    source 51
    target 155
  ]
  edge [
    source 51
    target 156
  ]
  edge [
    source 52
    target 157
  ]
  edge [
    source 52
    target 158
  ]
  edge [
    source 52
    target 159
  ]
  edge [
    source 53
    target 160
  ]
  edge [
    source 53
    target 161
  ]
  edge [
    source 53
    target 162
  ]
  edge [
    source 54
    target 163
  ]
  edge [
    source 54
    target 164
  ]
  edge [
    source 54
    target 165
  ]
  edge [
    source 55
    target 166
  ]
  edge [
    source 55
    target 167
  ]
  edge [
    source 55
    target 168
  ]
  edge [
    source 56
    target 169
  ]
  edge [
    source 56
    target 170
  ]
  edge [
    source 56
    target 171
  ]
  edge [
    source 57
    target 172
  ]
  edge [
    source 57
    target 173
  ]
  edge [
    source 57
    target 174
  ]
  edge [
    source 58
    target 175
  ]
  edge [
    source 58
    target 176
  ]
  edge [
    source 58
    target 177
  ]
  edge [
    source 59
    target 178
  ]
  edge [
    source 59
    target 179
  ]
  edge [
    source 59
    target 180
  ]
  edge [
    source 60
    target 181
  ]
  edge [
    source 60
    target 182
  ]
  edge [
    source 60
    target 183
  ]
  edge [
    source 61
    target 184
  ]
  edge [
    source 61
    target 185
  ]
  edge [
    source 61
    target 186
  ]
  edge [
    source 62
    target 187
  ]
  edge [
    source 62
    target 188
  ]
  edge [
    source 62
    target 189
  ]
  edge [
    source 63
    target 190
  ]
  edge [
    source 63
    target 191
  ]
  edge [
    source 63
    target 192
  ]
  edge [
    source 64
    target 193
  ]
  edge [
    source 64
    target 194
  ]
  edge [
    source 64
    target 195
  ]
  edge [
    source 65
    target 196
  ]
  edge [
    source 65
    target 197
  ]
  edge [
    source 65
    target 198
  ]
  edge [
    source 66
    target 199
  ]
  edge [
    source 66
    target 200
  ]
  edge [
    source 66
    target 201
  ]
  edge [
    source 67
    target 202
  ]
  edge [
    source 67
    target 203
  ]
  edge [
    source 67
    target 204
  ]
  edge [
    source 68
    target 205
  ]
  edge [
    source 68
    target 206
  ]
  edge [
    source 68
    target 207
  ]
  edge [
    source 69
    target 208
  ]
  edge [
    source 69
    target 209
  ]
  edge [
    source 69
    target 210
  ]
  edge [
    source 70
    target 211
  ]
  edge [
    source 70
    target 212
  ]
  edge [
    source 70
    target 213
  ]
  edge [
    source 71
    target 214
  ]
  edge [
    source 71
    target 215
  ]
  edge [
    source 71
    target 216
  ]
  edge [
    source 72
    target 217
  ]
  edge [
    source 72
    target 218
  ]
  edge [
    source 72
    target 219
  ]
  edge [
    source 73
    target 220
  ]
  edge [
    source 73
    target 221
  ]
  edge [
    source 73
    target 222
  ]
  edge [
    source 74
    target 223
  ]
  edge [
    source 74
    target 224
  ]
  edge [
    source 74
    target 225
  ]
  edge [
    source 75
    target 226
  ]
  edge [
    source 75
    target 227
  ]
  edge [
    source 75
    target 228
  ]
  edge [
    source 76
    target 229
  ]
  edge [
    source 76
    target 230
  ]
  edge [
    source 76
    target 231
  ]
  edge [
    source 77
    target 232
  ]
  edge [
    source 77
    target 233
  ]
  edge [
    source 77
    target 234
  ]
  edge [
    source 78
    target 235
  ]
  edge [
    source 78
    target 236
  ]
  edge [
    source 78
    target 237
  ]
  edge [
    source 79
    target 238
  ]
  edge [
    source 79
    target 239
  ]
  edge [
    source 79
    target 240
  ]
  edge [
    source 80
    target 241
  ]
  edge [
    source 80
    target 242
  ]
  edge [
    source 80
    target 243
  ]
  edge [
    source 81
    target 244
  ]
  edge [
    source 81
    target 245
  ]
  edge [
    source 81
    target 246
  ]
  edge [
    source 82
    target 247
  ]
  edge [
    source 82
    target 248
  ]
  edge [
    source 82
    target 249
  ]
  edge [
    source 83
    target 250
  ]
  edge [
    source 83
    target 251
  ]
  edge [
    source 83
    target 252
  ]
  edge [
    source 84
    target 253
  ]
  edge [
    source 84
    target 254
  ]
  edge [
    source 84
    target 255
  ]
  edge [
    source 85
    target 256
  ]
  edge [
    source 85
    target 257
  ]
  edge [
    source 85
    target 258
  ]
  edge [
    source 86
    target 259
  ]
  edge [
    source 86
    target 260
  ]
  edge [
    source 86
    target 261
  ]
  edge [
    source 87
    target 262
  ]
  edge [
    source 87
    target 263
  ]
  edge [
    source 87
    target 264
  ]
  edge [
    source 88
    target 265
  ]
  edge [
    source 88
    target 266
  ]
  edge [
    source 88
    target 267
  ]
  edge [
    source 89
    target 268
  ]
  edge [
    source 89
    target 269
  ]
  edge [
    source 89
    target 270
  ]
  edge [
    source 90
    target 271
  ]
  edge [
    source 90
    target 272
  ]
  edge [
    source 90
    target 273
  ]
  edge [
    source 91
    target 274
  ]
  edge [
    source 91
    target 275
  ]
  edge [
    source 91
    target 276
  ]
  edge [
    source 92
    target 277
  ]
  edge [
    source 92
    target 278
  ]
  edge [
    source 92
    target 279
  ]
  edge [
    source 93
    target 280
  ]
  edge [
    source 93
    target 281
  ]
  edge [
    source 93
    target 282
  ]
  edge [
    source 94
    target 283
  ]
  edge [
    source 94
    target 284
  ]
  edge [
    source 94
    target 285
  ]
  edge [
    source 95
    target 286
  ]
  edge [
    source 95
    target 287
  ]
  edge [
    source 95
    target 288
  ]
  edge [
    source 96
    target 289
  ]
  edge [
    source 96
    target 290
  ]
  edge [
    source 96
    target 291
  ]
  edge [
    source 97
    target 292
  ]
  edge [
    source 97
    target 293
  ]
  edge [
    source 97
    target 294
  ]
  edge [
    source 98
    target 295
  ]
  edge [
    source 98
    target 296
  ]
  edge [
    source 98
    target 297
  ]
  edge [
    source 99
    target 298
  ]
  edge [
    source 99
    target 299
  ]
  edge [
    source 99
    target 300
  ]
  edge [
    source 100
    target 301
  ]
  edge [
    source 100
    target 302
  ]
  edge [
    source 100
    target 303
  ]
  edge [
    source 101
    target 304
  ]
  edge [
    source 101
    target 305
  ]
  edge [
    source 101
    target 306
  ]
  edge [
    source 102
    target 307
  ]
  edge [
    source 102
    target 308
  ]
  edge [
    source 102
    target 309
  ]
  edge [
    source 103
    target 310
  ]
  edge [
    source 103
    target 311
  ]
  edge [
    source 103
    target 312
  ]
  edge [
    source 104
    target 313
  ]
  edge [
    source 104
    target 314
  ]
  edge [
    source 104
    target 315
  ]
  edge [
    source 105
    target 316
  ]
  edge [
    source 105
    target 317
  ]
  edge [
    source 105
    target 318
  ]
  edge [
    source 106
    target 319
  ]
  edge [
    source 106
    target 320
  ]
  edge [
    source 106
    target 321
  ]
  edge [
    source 107
    target 322
  ]
  edge [
    source 107
    target 323
  ]
  edge [
    source 107
    target 324
  ]
  edge [
    source 108
    target 325
  ]
  edge [
    source 108
    target 326
  ]
  edge [
    source 108
    target 327
  ]
  edge [
    source 109
    target 328
  ]
  edge [
    source 109
    target 329
  ]
  edge [
    source 109
    target 330
  ]
  edge [
    source 110
    target 331
  ]
  edge [
    source 110
    target 332
  ]
  edge [
    source 110
    target 333
  ]
  edge [
    source 111
    target 334
  ]
  edge [
    source 111
    target 335
  ]
  edge [
    source 111
    target 336
  ]
  edge [
    source 112
    target 337
  ]
  edge [
    source 112
    target 338
  ]
  edge [
    source 112
    target 339
  ]
  edge [
    source 113
    target 340
  ]
  edge [
    source 113
    target 341
  ]
  edge [
    source 113
    target 342
  ]
  edge [
    source 114
    target 343
  ]
  edge [
    source 114
    target 344
  ]
  edge [
    source 114
    target 345
  ]
  edge [
    source 115
    target 346
  ]
  edge [
    source 115
    target 347
  ]
  edge [
    source 115
    target 348
  ]
  edge [
    source 116
    target 349
  ]
  edge [
    source 116
    target 350
  ]
  edge [
    source 116
    target 351
  ]
  edge [
    source 117
    target 352
  ]
  edge [
    source 117
    target 353
  ]
  edge [
    source 117
    target 354
  ]
  edge [
    source 118
    target 355
  ]
  edge [
    source 118
    target 356
  ]
  edge [
    source 118
    target 357
  ]
  edge [
    source 119
    target 358
  ]
  edge [
    source 119
    target 359
  ]
  edge [
    source 119
    target 360
  ]
  edge [
    source 120
    target 361
  ]
  edge [
    source 120
    target 362
  ]
  edge [
    source 120
    target 363
  ]
]
