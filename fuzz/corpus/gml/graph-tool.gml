graph [
   directed 0
   description "Three airports; strings escaped as the writer does: \"quoted\" words, a \\ backslash"
   node [
      id 0
      label "Paris \"Charles de Gaulle\""
      x 2.55
      y 49.0097
      passengers 76150000
      note "terminal 2E,
terminal 2F"
   ]
   node [
      id 1
      label "Lyon"
      x 5.0811
      y 45.7256
      passengers 11740000
      note "one terminal"
   ]
   node [
      id 2
      label "Nice \\ Cote d'Azur"
      x 7.2159
      y 43.6584
      passengers 14500000
      note ""
   ]
   edge [
      source 1
      target 0
      airline "AF"
      weight 42.5
   ]
   edge [
      source 2
      target 0
      airline "AF \"Hop\""
      weight 7
   ]
   edge [
      source 0
      target 2
      airline "U2"
      weight 3
   ]
]
